#!/usr/bin/env bash
# Starts a private PulseAudio daemon with null sinks, so the recorder's device
# tests have real devices to play into and record from without sound hardware.
# The daemon lives in $XDG_RUNTIME_DIR (scripts/test.sh makes a fresh one and
# kills the daemon from $XDG_RUNTIME_DIR/pulse/pid when the run ends).
#
# A machine without PulseAudio must not fail the test run: the device tests
# then skip and say why. Only under CI=true is a missing server a failure,
# and the device tests report it themselves.
set -u

say() { echo "start-audio-server: $*" >&2; }

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  say "XDG_RUNTIME_DIR is not set; not starting PulseAudio (device tests will skip)"
  exit 0
fi
if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
  say "pulseaudio or pactl is not installed; device tests will skip"
  exit 0
fi

if pactl info >/dev/null 2>&1; then
  say "a PulseAudio server already answers in $XDG_RUNTIME_DIR"
  exit 0
fi

# Under load a late server shifts the recording against the playback; with
# real-time scheduling (where the system grants it) it keeps up.
rt=()
if command -v chrt >/dev/null 2>&1 && chrt -f 10 true >/dev/null 2>&1; then rt=(chrt -f 10); fi

# The default sink runs at 48000; each other rate gets a sink of its own too
# (PULSE_SINK / PULSE_SOURCE pick one), since a full-duplex stream at a rate
# other than the sink's own may underrun. QUILLET_AUDIO_RATES narrows the list
# for a check that wants one device of each kind. norewinds=1 matters: when a
# sink rewinds, its monitor has already passed the old audio on, so a loopback
# through the monitor slips and smears by tens of samples from run to run.
sinks=()
for rate in ${QUILLET_AUDIO_RATES:-48000 44100 88200 96000}; do
  name=nullsink
  [ "$rate" = 48000 ] || name=nullsink$rate
  sinks+=(-L "module-null-sink sink_name=$name rate=$rate norewinds=1")
done
"${rt[@]}" pulseaudio -D --exit-idle-time=-1 -n --high-priority=yes --realtime=yes --log-target=stderr --log-level=error \
  -L module-native-protocol-unix "${sinks[@]}" -L module-always-sink >/dev/null 2>&1 || {
  say "pulseaudio did not start; device tests will skip"
  exit 0
}

for _ in $(seq 1 100); do
  if pactl info >/dev/null 2>&1; then
    pactl set-default-sink nullsink >/dev/null 2>&1
    pactl set-default-source nullsink.monitor >/dev/null 2>&1
    say "PulseAudio answers (default sink nullsink, default source nullsink.monitor)"
    exit 0
  fi
  sleep 0.1
done
say "PulseAudio started but does not answer; device tests will skip"
exit 0
