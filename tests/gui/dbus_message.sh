#!/usr/bin/env bash
# Two programs exchange texts through `message send` on a private session
# bus; sending to a signature nobody has returns 1, and so does sending
# without any session bus.
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
fail() { echo "FAIL: $*"; exit 1; }
if [ -z "${ORV_IN_DBUS:-}" ]; then
    export ORV_IN_DBUS=1
    export QT_QPA_PLATFORM=offscreen
    out=$(env -u DBUS_SESSION_BUS_ADDRESS "$orv" -execute 'print message send "application/x-vnd.orv-app", "x"' 2>/dev/null)
    [ "$out" = "1" ] || fail "without a session bus: $out"
    exec dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill $receiver $sender 2>/dev/null; rm -rf "$work"' EXIT
"$orv" "$here/dbus_receiver.orv" >"$work/b" 2>"$work/b.err" </dev/null &
receiver=$!
"$orv" "$here/dbus_sender.orv" >"$work/a" 2>"$work/a.err" </dev/null &
sender=$!
for _ in $(seq 1200); do
    kill -0 $receiver 2>/dev/null || kill -0 $sender 2>/dev/null || break
    sleep 0.05
done
wait $receiver; rb=$?
wait $sender; ra=$?
[ "$(cat "$work/b")" = 'B got: _Scripting:hello: world|
B reply: 0' ] || fail "receiver printed: $(cat "$work/b" "$work/b.err")"
[ "$(cat "$work/a")" = 'absent: 1
with a bar: 5
absent, with a bar: 5
A sent: 0
A got: _Scripting:thanks|' ] || fail "sender printed: $(cat "$work/a" "$work/a.err")"
[ $ra -eq 0 ] && [ $rb -eq 0 ] || fail "status $ra $rb"
# The service is there for other tools too, under the documented name.
"$orv" -execute 'm$ = "" : for i = 1 to 1500 : m$ = message$ : if m$ <> "" then i = 9999 endif : next i : print m$' \
    >"$work/c" 2>"$work/c.err" </dev/null &
receiver=$!
# A text holding "|" from another tool is refused with an error reply and
# never reaches message$.
refused=
for _ in $(seq 400); do
    dbus-send --session --print-reply --dest=org.orv.sig_application_2fx_2dvnd_2eorv_2dapp \
        /org/orv/OrvInterface org.orv.OrvInterface.OrvSendString string:"forged|_QuitRequested|ok|" \
        >"$work/d" 2>&1
    if grep -q 'org.orv.OrvInterface.Error.TextHoldsBar' "$work/d"; then
        refused=1
        break
    fi
    sleep 0.05
done
[ -n "$refused" ] || fail "a text holding | was not refused: $(cat "$work/d")"
sent=
for _ in $(seq 400); do
    if dbus-send --session --print-reply --dest=org.orv.sig_application_2fx_2dvnd_2eorv_2dapp \
        /org/orv/OrvInterface org.orv.OrvInterface.OrvSendString string:"from dbus-send" >/dev/null 2>&1; then
        sent=1
        break
    fi
    sleep 0.05
done
[ -n "$sent" ] || fail "dbus-send found no orv program"
wait $receiver
[ "$(cat "$work/c")" = '_Scripting:from dbus-send|' ] || fail "dbus-send receiver printed: $(cat "$work/c" "$work/c.err")"
# A program may send to itself: the text comes back in its own message$.
out=$("$orv" -execute 'm$ = message$ : print message send "application/x-vnd.orv-app", "to myself" : m$ = message$ : print m$' 2>/dev/null </dev/null)
[ "$out" = '0
_Scripting:to myself|' ] || fail "sending to itself: $out"
echo "dbus_message: ok"
