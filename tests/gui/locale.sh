#!/usr/bin/env bash
# Qt takes the process locale from the environment when it starts. Under a
# locale whose decimal separator is a comma, numbers must still print and read
# with a point once a window has been opened; under a Turkish locale, whose
# case folding turns "I" into a dotless i, option words still match in any case.
#   locale.sh ORV    (exits 77, skipped, when the locales cannot be made)
set -u
orv=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A private locale folder: nothing needs to be installed system-wide.
for name in de_DE tr_TR; do
    localedef -i $name -f UTF-8 "$work/$name.UTF-8" >/dev/null 2>&1 || { echo "skipped: cannot make $name.UTF-8"; exit 77; }
done
export LOCPATH=$work QT_QPA_PLATFORM=offscreen
[ "$(LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" = "," ] || { echo "skipped: de_DE.UTF-8 has no comma"; exit 77; }

cat >"$work/numbers.orv" <<'PROGRAM'
print 1.5, val("2.25")
window open 0,0 to 100,100, "w", "T"
print 1.5, val("2.25"), 7/4
print str$(3.125) + " " + str$(-0.5)
input "" a
print a * 2
window close "w"
print 0.5 + val("0.25")
PROGRAM
out=$(printf '1.25\n' | LC_ALL=de_DE.UTF-8 "$orv" "$work/numbers.orv" 2>"$work/err")
status=$?
expected='1.5 2.25
1.5 2.25 1.75
3.125 -0.5
2.5
0.75'
[ "$out" = "$expected" ] || fail "de_DE printed:
$out
--- stderr:
$(cat "$work/err")"
[ $status -eq 0 ] || fail "de_DE status $status"

cat >"$work/words.orv" <<'PROGRAM'
window open 0,0 to 100,100, "w", "T"
window set "w", "TITLE", "x"
window set "w", "FLAGS", "NOT-MINIMIZABLE"
window set "w", "MINIMUMTO", 50, 40
print window get "w", "MINIMUM-WIDTH", window get "w", "WIDTH", window get "w", "POSITION-X"
window close "w"
PROGRAM
out=$(LC_ALL=tr_TR.UTF-8 "$orv" "$work/words.orv" 2>"$work/err" </dev/null)
status=$?
[ "$out" = '50 100 0' ] || fail "tr_TR printed:
$out
--- stderr:
$(cat "$work/err")"
[ $status -eq 0 ] || fail "tr_TR status $status"
echo "locale: ok"
