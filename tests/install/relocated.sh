#!/usr/bin/env bash
# Installs into a temporary prefix, moves the prefix, and runs the moved orv:
# it shows and uses the library folder beside itself, loads the GUI module
# from there, binds a program, and the documentation is in place.
#   relocated.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cmake" --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1; then
    echo "FAIL: cmake --install:"; cat "$work/install.log"; exit 1
fi
mv "$work/first" "$work/moved"
prefix=$work/moved
orv=$prefix/bin/orv

for file in bin/orv lib/orv/liborvgui.so share/man/man1/orv.1.gz share/doc/orv/README.md \
            share/doc/orv/examples/hello.orv share/vim/vimfiles/syntax/orv.vim \
            share/vim/vimfiles/ftdetect/orv.vim share/orv/editors/orv.tmLanguage.json; do
    [ -f "$prefix/$file" ] || { echo "FAIL: $file is not installed"; fail=1; }
done
[ -d "$prefix/share/doc/orv/guide" ] || { echo "FAIL: the guide is not installed"; fail=1; }
if [ -f "$prefix/share/man/man1/orv.1.gz" ]; then
    zcat "$prefix/share/man/man1/orv.1.gz" | grep -q '^\.TH ORV 1' || { echo "FAIL: the man page is not orv(1)"; fail=1; }
fi

# The usage text names the folder beside the moved executable.
usage=$("$orv" -help-usage 2>&1)
printf '%s\n' "$usage" | grep -qF "current dir (default $prefix/lib/orv)" ||
    { echo "FAIL: -help-usage does not show $prefix/lib/orv:"; printf '%s\n' "$usage" | grep default; fail=1; }

# A library in the library folder, imported from a program elsewhere.
cat > "$prefix/lib/orv/greeting.orv" <<'LIBRARY'
export sub greet$(who$)
    return "hello, " + who$ + ", from the library folder"
end sub
LIBRARY
mkdir -p "$work/somewhere"
cat > "$work/somewhere/uses.orv" <<'PROGRAM'
import greeting
print greet$("user")
PROGRAM
out=$(cd / && "$orv" "$work/somewhere/uses.orv" 2>&1)
[ "$out" = "hello, user, from the library folder" ] || { echo "FAIL: library program printed: $out"; fail=1; }

# Bound: the executable carries the library; it runs with the folder gone.
(cd "$work/somewhere" && "$orv" -bind uses uses.orv 2>"$work/bind.err") || { echo "FAIL: bind:"; cat "$work/bind.err"; fail=1; }
mv "$prefix/lib/orv/greeting.orv" "$work/greeting.orv.away"
out=$(cd / && "$work/somewhere/uses" 2>&1)
[ "$out" = "hello, user, from the library folder" ] || { echo "FAIL: bound program printed: $out"; fail=1; }

# A GUI program: the module comes from the moved prefix, windows offscreen.
cat > "$work/somewhere/window.orv" <<'PROGRAM'
window open 10,10 to 210,110, "w", "Moved"
print window count, " ", window get "w", "width"
window close "w"
print window count
PROGRAM
out=$(cd "$work/somewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=files \
      "$orv" window.orv 2>"$work/gui.err" </dev/null)
[ "$out" = "$(printf '1 200\n0')" ] || { echo "FAIL: GUI program printed: $out"; grep -v '^ *[0-9]*:' "$work/gui.err"; fail=1; }
grep -qE "file=$prefix/(bin/\.\./)?lib/orv/liborvgui\.so " "$work/gui.err" ||
    { echo "FAIL: the GUI module was not loaded from the moved prefix:"; grep liborvgui "$work/gui.err" | head -3; fail=1; }

[ $fail -eq 0 ] && echo "relocated: ok"
exit $fail
