# The set-up shared by the scripts that drive orv under a private Xvfb
# server. Sourced (after `set -u`); it makes:
#   work          a fresh folder, removed when the script ends
#   pid, xpid     the program's and the X server's process ids (empty when
#                 none runs); both are killed when the script ends
#   fail MSG      prints "FAIL: MSG" and ends the script with status 1
#   wait_for SECONDS COMMAND...
#                 runs COMMAND every 50 ms until it succeeds (status 0) or
#                 SECONDS have passed (status 1)
#   find_window TITLE
#                 succeeds when the program $pid has a window titled exactly
#                 TITLE, and sets wid to its window id
#   start_xvfb WIDTHxHEIGHT
#                 starts Xvfb on a free display with a 24-bit screen of that
#                 size and exports DISPLAY for it
#   wait_end      waits up to 30 s for the program $pid to end (failing if it
#                 does not) and sets status to its exit status
#   expect_output EXPECTED
#                 fails, showing both and the program's standard error, when
#                 $work/out is not exactly EXPECTED
# A script may define its own fail or find_window after sourcing this file.
work=$(mktemp -d)
xpid=
pid=
wid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}

find_window() { wid=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -1); [ -n "$wid" ]; }

start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    xpid=$!
    wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
}

wait_end() {
    local _
    for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    kill -0 $pid 2>/dev/null && fail "program did not end: $(cat "$work/out" "$work/err")"
    wait $pid
    status=$?
    pid=
}

expect_output() {
    [ "$(cat "$work/out")" = "$1" ] || fail "output:
$(cat "$work/out")
--- expected:
$1
--- stderr:
$(cat "$work/err")"
}
