#!/usr/bin/env bash
# The GUI module is looked for only where it belongs to the executable that
# runs: beside it, in its ../lib/orv, in the installed library folder. A
# copy of orv (or a program bound from it) in a fresh folder never loads the
# build folder's module; a module that exists but cannot be loaded is
# reported, not passed over for the next place.
set -u
orv=$1
build=$(cd "$(dirname "$orv")" && pwd)
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
program='window open 0,0 to 10,10, "w", "W" : window close "w" : print "gui ok"'

# Runs EXE with the program; sets out, err, status and loaded (the module
# files the dynamic loader opened).
try() {
    local exe=$1
    shift
    out=$(LD_DEBUG=files "$exe" "$@" 2>"$work/err" </dev/null)
    status=$?
    loaded=$(grep -o 'file=[^ ]*liborvgui[^ ]*' "$work/err" | sed 's/^file=//' | sort -u)
    err=$(grep -v 'LD_DEBUG\|^ *[0-9]*:' "$work/err" | grep -v 'XDG_RUNTIME_DIR')
}
expect_loaded() {  # label, module path
    if [ "$status" != 0 ] || [ "$out" != "gui ok" ] || [ "$loaded" != "$2" ]; then
        echo "FAIL: $1: status $status, printed '$out', loaded '$loaded', stderr: $err"
        fail=1
    fi
}
expect_failure() {  # label, text the message must hold
    if [ "$status" != 1 ] || [ -n "$out" ] || ! printf '%s\n' "$err" | grep -qF -- "$2"; then
        echo "FAIL: $1: status $status, printed '$out', stderr: $err"
        fail=1
    fi
    case "$loaded" in *"$build/"*) echo "FAIL: $1: loaded the build folder's module"; fail=1 ;; esac
}
fresh() {  # a new folder holding a copy of orv in bin/
    rm -rf "$work/t"
    mkdir -p "$work/t/bin" "$work/t/lib/orv"
    cp "$orv" "$work/t/bin/orv"
}

# The build tree's own orv finds the module beside it.
try "$orv" -execute "$program"
expect_loaded "build tree" "$build/liborvgui.so"

# A copy alone finds no module (unless one is installed, which it may load).
expect_none() {  # label, folder of the executable
    if printf '%s\n' "$err" | grep -q 'liborvgui.so not found'; then
        expect_failure "$1" "could not start the GUI: liborvgui.so not found beside the executable ($2), in $2/../lib/orv or in "
        return
    fi
    case "$loaded" in
        "$work"/* | "$build"/* | "") echo "FAIL: $1: loaded '$loaded', stderr: $err"; fail=1 ;;
        *) echo "note: $1 loaded the installed module $loaded" ;;
    esac
}
fresh
try "$work/t/bin/orv" -execute "$program"
expect_none "fresh copy" "$work/t/bin"
printf '%s\n' "$err" | grep -q '^---Fatal in command line, line 1: could not start the GUI' ||
    printf '%s\n' "$loaded" | grep -q . || { echo "FAIL: fresh copy: message: $err"; fail=1; }

# Beside it, or in its ../lib/orv.
fresh
cp "$build/liborvgui.so" "$work/t/bin/"
try "$work/t/bin/orv" -execute "$program"
expect_loaded "module beside the copy" "$work/t/bin/liborvgui.so"
fresh
cp "$build/liborvgui.so" "$work/t/lib/orv/"
try "$work/t/bin/orv" -execute "$program"
expect_loaded "module in ../lib/orv" "$work/t/bin/../lib/orv/liborvgui.so"

# A module that cannot be loaded is reported, even with a good one further on.
fresh
echo "not a library" >"$work/t/bin/liborvgui.so"
cp "$build/liborvgui.so" "$work/t/lib/orv/"
try "$work/t/bin/orv" -execute "$program"
expect_failure "broken module beside" "could not start the GUI: $work/t/bin/liborvgui.so: "
fresh
truncate -s 100 "$work/t/lib/orv/liborvgui.so"
try "$work/t/bin/orv" -execute "$program"
expect_failure "broken module in ../lib/orv" "could not start the GUI: $work/t/bin/../lib/orv/liborvgui.so: "

# A program bound from the build tree's orv and moved to a fresh folder
# finds its module in the same places, not in the build folder.
echo "$program" >"$work/prog.orv"
fresh
"$orv" -bind "$work/t/bin/prog" "$work/prog.orv" 2>/dev/null || { echo "FAIL: bind"; fail=1; }
try "$work/t/bin/prog"
expect_none "bound program" "$work/t/bin"
cp "$build/liborvgui.so" "$work/t/lib/orv/"
try "$work/t/bin/prog"
expect_loaded "bound program with ../lib/orv" "$work/t/bin/../lib/orv/liborvgui.so"

[ $fail -eq 0 ] && echo "module_search: ok"
exit $fail
