#!/usr/bin/env bash
# examples/editor.orv under Xvfb: a program is loaded, typed at, saved with
# the Save button and run with the Run button, as a user would.
#   xvfb_editor_example.sh ORV
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
work=$(mktemp -d)
xpid=
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77

wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}
find_window() { xdotool search --all --pid "$pid" --name "$1" >/dev/null 2>&1; }
# The example's window has its top-left corner at 100,80 on the screen.
click() { xdotool mousemove $((100 + $1)) $((80 + $2)) click 1 && sleep 0.2; }

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

# A name the shell would take apart if it were not quoted (the interpreter
# itself splits a program name at blanks, so none here).
name="it's;\$(x).orv"
printf 'print "hello"\nfor i = 1 to 2 : print i : next i\n' >"$work/$name"
mkdir "$work/bin"
ln -s "$orv" "$work/bin/orv"
(cd "$work" && PATH="$work/bin:$PATH" exec "$orv" "$here/../../examples/editor.orv" "$name") >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window "orv editor" || fail "no editor window: $(cat "$work/err")"
wait_for 10 find_window "(opened)" || fail "the title does not say opened"
sleep 0.3

click 300 300                    # into the text
xdotool key ctrl+End && sleep 0.1
xdotool type --delay 30 'print "typed"' && sleep 0.2
wait_for 10 find_window "(changed)" || fail "the title does not say changed"
click 55 25                      # Save
wait_for 10 find_window "(saved)" || fail "the title does not say saved"
expected=$(printf 'print "hello"\nfor i = 1 to 2 : print i : next i\nprint "typed"')
[ "$(cat "$work/$name")" = "$expected" ] || fail "saved:
$(cat "$work/$name")"
click 155 25                     # Run
wait_for 10 find_window "(exit status 0)" || fail "the title does not give the exit status: $(xdotool search --all --pid "$pid" --name . getwindowname %@ 2>/dev/null) $(cat "$work/out" "$work/err")"
[ "$(cat "$work/out")" = "$(printf 'hello\n1\n2\ntyped')" ] || fail "output:
$(cat "$work/out")
--- stderr:
$(cat "$work/err")"
echo "xvfb_editor_example: ok"
