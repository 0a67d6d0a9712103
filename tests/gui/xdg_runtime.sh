#!/usr/bin/env bash
# Without XDG_RUNTIME_DIR a GUI run says nothing of Qt's own on standard
# error: only what the program and the interpreter say is there.
set -u
orv=$(realpath "$1")
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/window.orv" <<'PROGRAM'
window open 10,10 to 200,150, "w", "Runtime folder"
window set "w", "title", "Renamed"
print window count
window close "w"
print "closed"
error "told by the program"
PROGRAM
for platform in offscreen ""; do
    if [ -n "$platform" ]; then
        set -- env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM="$platform"
    else
        set -- env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY
    fi
    (cd "$work" && "$@" "$orv" window.orv </dev/null >out 2>err)
    status=$?
    expected_err='---Error in window.orv, line 6: told by the program
---Error: Program stopped due to an error'
    [ "$status" = 1 ] || { echo "FAIL ($platform): status $status"; fail=1; }
    [ "$(cat "$work/out")" = "$(printf '1\nclosed')" ] || { echo "FAIL ($platform): stdout:"; cat "$work/out"; fail=1; }
    [ "$(cat "$work/err")" = "$expected_err" ] || { echo "FAIL ($platform): stderr:"; cat "$work/err"; fail=1; }
done
[ $fail -eq 0 ] && echo "xdg_runtime: ok"
exit $fail
