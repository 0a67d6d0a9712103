#!/usr/bin/env bash
# Alerts, file panels, the clipboard and the page setup under Xvfb, answered
# as a user would: keys pressed in the alert and the page setup, a name
# typed into the file panel, and the clipboard read and written by another
# program (xclip).
#   xvfb_desktop.sh ORV
set -u
orv=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xpid=
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null || exit 77

wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}
shown() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1; }
gone() { ! shown "$1"; }
said() { grep -q "$1" "$work/out"; }

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
mkdir "$work/files"
echo data >"$work/files/existing.txt"

"$orv" "$here/xvfb_desktop.orv" "$work/files" >"$work/out" 2>"$work/err" </dev/null &
pid=$!

# Return presses the default button, the last one.
wait_for 30 shown 'Alert!' || fail "no alert"
sleep 0.3
xdotool key Return
wait_for 10 said '^alert 3' || fail "the first alert's answer"
# Escape does not answer an alert of three buttons; back one button from
# the default, Space presses it.
wait_for 30 shown 'Alert!' || fail "no second alert"
sleep 0.3
xdotool key Escape && sleep 0.3
shown 'Alert!' || fail "Escape closed an alert of three buttons"
xdotool key shift+Tab space
wait_for 10 said '^alert 2' || fail "the second alert's answer"

# The save panel proposes a name; a user types another one and presses Return.
wait_for 30 shown 'Save' || fail "no save panel"
sleep 0.5
xdotool key ctrl+a && xdotool type --delay 20 "typed.txt" && xdotool key Return
wait_for 10 said '^save ' || fail "no answer from the save panel"
grep -qx "save $work/files/typed.txt" "$work/out" || fail "save panel answer"

wait_for 30 shown 'Open' || fail "no open panel"
sleep 0.5
xdotool type --delay 20 "existing.txt" && xdotool key Return
wait_for 10 said '^open ' || fail "no answer from the open panel"
grep -qx "open $work/files/existing.txt" "$work/out" || fail "open panel answer"

# A panel for a file starts in its folder with the file chosen: Return takes it.
wait_for 30 shown 'Open' || fail "no open panel for a file"
sleep 0.5
xdotool key Return
wait_for 10 said '^chosen ' || fail "no answer from the panel for a file"
grep -qx "chosen $work/files/existing.txt" "$work/out" || fail "panel for a file"

# A panel for a folder that does not exist opens in the home folder; Escape cancels.
wait_for 30 shown 'Open' || fail "no second open panel"
sleep 0.5
xdotool key Escape
wait_for 10 said '^cancel' || fail "no answer from the cancelled panel"
grep -qx "cancel \[\]" "$work/out" || fail "cancelled panel answer"

# Another program pastes what orv copied, and copies for orv to paste.
wait_for 10 said '^copied' || fail "nothing copied"
[ "$(xclip -o -selection clipboard)" = "from orv" ] || fail "xclip read: $(xclip -o -selection clipboard)"
printf 'from xclip' | xclip -selection clipboard 2>/dev/null
wait_for 30 said '^pasted' || fail "nothing pasted"
grep -qx "pasted from xclip" "$work/out" || fail "paste"

# The page setup: cancelled with Escape (no file), confirmed with Return.
# While it waits for the user, another program pastes 10 MB that orv copied.
wait_for 10 said '^big copied' || fail "nothing big copied"
wait_for 30 shown 'Page setup' || fail "no page setup"
[ "$(xclip -o -selection clipboard | wc -c)" -eq 10485760 ] || fail "10 MB through the clipboard"
[ "$(xclip -o -selection clipboard | head -c 25)" = "0123456789012345678901234" ] || fail "the 10 MB text"
sleep 0.5
xdotool key Escape
wait_for 10 said '^setup cancelled' || fail "the cancelled page setup"
wait_for 30 shown 'Page setup' || fail "no second page setup"
sleep 0.5
xdotool key Return
wait_for 10 said '^setup done' || fail "the confirmed page setup"
[ ! -e "$work/files/cancel.ini" ] || fail "a settings file from a cancelled page setup"
grep -qx 'size=A4' "$work/files/ok.ini" && grep -qx 'orientation=portrait' "$work/files/ok.ini" || fail "settings file"
wait $pid
status=$?
pid=
[ $status -eq 0 ] || fail "status $status"
echo "ok"
