#!/usr/bin/env bash
# The menus and tabs example (examples/menus-and-tabs.orv) drawn headless,
# once with each tab shown, its window's picture (saved when it closes)
# compared with the stored one: at most 1% of the pixels may differ by more
# than a small tolerance.
#   menus_screenshot.sh ORV [FOLDER]   (a second argument keeps the new pictures)
set -u
here=$(cd "$(dirname "$0")" && pwd)
orv=$1
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -x /usr/bin/compare ] && [ -x /usr/bin/convert ] || exit 77

for tab in 1 2; do
    QT_QPA_PLATFORM=offscreen ORV_GUI_SNAPSHOT="$work" "$orv" "$here/../../examples/menus-and-tabs.orv" once $tab \
        >"$work/out" 2>"$work/err" </dev/null || fail "tab $tab: status $?: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "tab $tab: output $(cat "$work/out")"
    /usr/bin/convert "$work/main.ppm" "$work/shot$tab.png" || fail "no picture"
    [ -n "$keep" ] && cp "$work/shot$tab.png" "$keep/menus-and-tabs-$tab.png"
    size=$(/usr/bin/convert "$work/shot$tab.png" -format '%wx%h' info:)
    [ "$size" = 440x320 ] || fail "tab $tab: picture is $size"
    differ=$(/usr/bin/compare -metric AE -fuzz 8% "$here/menus-and-tabs-$tab.png" "$work/shot$tab.png" null: 2>&1)
    [ "${differ%%.*}" -le $((440 * 320 / 100)) ] 2>/dev/null || fail "tab $tab: $differ pixels differ"
done
# The two pictures differ where the pages do.
differ=$(/usr/bin/compare -metric AE -fuzz 8% "$work/shot1.png" "$work/shot2.png" null: 2>&1)
[ "${differ%%.*}" -gt 5000 ] 2>/dev/null || fail "the tabs look alike: $differ"
echo "menus_screenshot: ok"
