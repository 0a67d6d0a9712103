#!/usr/bin/env bash
# soundplay with an audio output: a private PulseAudio server with a null
# sink. The sound's stream must reach the server in the file's own format
# (mono, 8000 Hz), the program goes on while it plays, a looping sound does
# not keep the program from ending, and a second sound replaces the first.
#   sound_null.sh ORV
set -u
orv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
papid=
trap '[ -n "$papid" ] && kill $papid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"; exit 1; }
command -v pulseaudio >/dev/null || exit 77

export XDG_RUNTIME_DIR=$work HOME=$work
unset DISPLAY
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr --log-level=info \
    -L module-null-sink -L module-native-protocol-unix >"$work/server" 2>&1 &
papid=$!
for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
[ -S "$work/pulse/native" ] || { echo "no sound server"; exit 77; }

python3 - "$work/beep.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 5))) for i in range(8000)))
w.close()
PY
cat >"$work/p.orv" <<'ORV'
soundplay "beep.wav", 1
print "went on"
wait 0.5
soundplay "beep.wav", 0
wait 0.5
print "ending while it plays"
ORV
(cd "$work" && timeout 20 "$orv" -infolevel note p.orv >"$work/out" 2>"$work/err")
status=$?
[ $status -eq 0 ] || fail "status $status"
printf 'went on\nending while it plays\n' | cmp -s - "$work/out" || fail "output"
! grep -q 'not played' "$work/err" || fail "a sound not played"
streams=$(grep -c 'Created input .*"Playback Stream".* 1ch 8000Hz' "$work/server")
[ "$streams" -ge 2 ] || { cat "$work/server"; fail "$streams streams of the sound reached the server"; }
echo ok
