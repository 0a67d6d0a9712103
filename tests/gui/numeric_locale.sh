#!/usr/bin/env bash
# Qt takes the process locale from the environment when it starts. Under a
# locale whose decimal separator is a comma, numbers must still print and
# read with a point once a window has been opened.
#   numeric_locale.sh ORV    (exits 77, skipped, when no such locale can be made)
set -u
orv=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A private locale folder: nothing needs to be installed system-wide.
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" >/dev/null 2>&1 || { echo "skipped: cannot make de_DE.UTF-8"; exit 77; }
export LOCPATH=$work LC_ALL=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen
[ "$(locale decimal_point 2>/dev/null)" = "," ] || { echo "skipped: de_DE.UTF-8 has no comma"; exit 77; }
cat >"$work/p.orv" <<'PROGRAM'
print 1.5, val("2.25")
window open 0,0 to 100,100, "w", "T"
print 1.5, val("2.25"), 7/4
print str$(3.125) + " " + str$(-0.5)
input "" a
print a * 2
window close "w"
print 0.5 + val("0.25")
PROGRAM
out=$(printf '1.25\n' | "$orv" "$work/p.orv" 2>"$work/err")
status=$?
expected='1.5 2.25
1.5 2.25 1.75
3.125 -0.5
2.5
0.75'
[ "$out" = "$expected" ] || fail "printed:
$out
--- stderr:
$(cat "$work/err")"
[ $status -eq 0 ] || fail "status $status"
echo "numeric_locale: ok"
