#!/usr/bin/env bash
# The GUI demo (examples/gui-demo.orv) rendered on a private X server and
# compared with the stored picture: at most 1% of the pixels may differ by
# more than a small tolerance (a blinking text cursor, say). The demo then
# ends when its window is asked to close.
#   demo_screenshot.sh ORV [NEW.png]   (a second argument keeps the new shot)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
keep=${2:-}
. "$here/xvfb_lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null || exit 77
[ -x /usr/bin/compare ] || exit 77

start_xvfb 640x480

"$orv" "$here/../../examples/gui-demo.orv" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for 30 find_window "orv controls" || fail "no demo window"
sleep 1
import -window "$wid" "$work/shot.png" 2>/dev/null || fail "no screenshot"
[ -n "$keep" ] && cp "$work/shot.png" "$keep"
size=$(/usr/bin/convert "$work/shot.png" -format '%wx%h' info:)
[ "$size" = 460x340 ] || fail "screenshot is $size"
differ=$(/usr/bin/compare -metric AE -fuzz 8% "$here/gui-demo.png" "$work/shot.png" null: 2>&1)
[ "${differ%%.*}" -le $((460 * 340 / 100)) ] 2>/dev/null || fail "$differ pixels differ from the stored picture"

"$here/wm_close.py" "$wid" || fail "close request"
wait_end
[ $status -eq 0 ] || fail "status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "demo:_QuitRequested|" ] || fail "output: $(cat "$work/out")"
echo "demo_screenshot: ok"
