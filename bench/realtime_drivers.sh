#!/usr/bin/env bash
# The window host's real-time figures against SDL's dummy driver, a private
# PulseAudio daemon and a private PipeWire (with WirePlumber and
# pipewire-pulse), each with a null sink and its own XDG_RUNTIME_DIR, one
# after the other; then one table of all three.
#
#   bash bench/realtime_drivers.sh          PAUSED=20 KEYS=40 PLAYING=60 by default
#   DRIVERS="pulseaudio pipewire" bash bench/realtime_drivers.sh    only those
#   PULSE_LISTEN_MS=10 ...   PulseAudio's monitor recorded meanwhile at that
#       latency: a null sink alone keeps two seconds of silence queued while
#       no stream plays (a new stream waits for them, so the idle device stays
#       open); a close listener keeps it quick to start a stream
#
# Run bench/setup.sh once first; the build must have bench_sdl_realtime.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${KETOBA_BUILD:-build}
bench="$build/bench/bench_sdl_realtime"
args=(--paused "${PAUSED:-20}" --keys "${KEYS:-40}" --playing "${PLAYING:-60}")
work=$(mktemp -d /tmp/ketoba-drivers.XXXXXX)
daemons=()
finish() {
    for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# A private place for one server: its runtime directory and home.
private() {
    mkdir -p "$work/$1/run" "$work/$1/home"
    chmod 700 "$work/$1/run"
    export XDG_RUNTIME_DIR="$work/$1/run" HOME="$work/$1/home"
    unset PULSE_SERVER PULSE_SINK DBUS_SESSION_BUS_ADDRESS
}

# CPU seconds a process has used so far.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }

run_driver() {  # name, SDL driver, pid of the server process or ""
    local name=$1 driver=$2 server=$3 before after start end
    before=$(cpu_of "${server:-0}"); start=$(date +%s.%N)
    SDL_AUDIODRIVER=$driver "$bench" "${args[@]}" > "$work/$name.txt" 2>&1
    after=$(cpu_of "${server:-0}"); end=$(date +%s.%N)
    if [ -n "$server" ]; then
        echo "= server CPU = $(awk -v a="$before" -v b="$after" -v s="$start" -v e="$end" 'BEGIN { printf "%.2f %%", (b - a) / (e - s) * 100 }')" >> "$work/$name.txt"
    fi
    echo "--- $name ---"; grep -v '^= ' "$work/$name.txt"
}

wanted() { [[ " ${DRIVERS:-dummy pulseaudio pipewire} " == *" $1 "* ]]; }

ran=()
if wanted dummy; then
    run_driver dummy dummy ""
    ran+=(dummy)
fi

if ! wanted pulseaudio; then
    :
elif command -v pulseaudio > /dev/null && command -v pactl > /dev/null; then
    ( private pulse
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
          -L "module-null-sink sink_name=bench rate=48000" -L module-native-protocol-unix > "$work/pulse.log" 2>&1 &
      echo $! > "$work/pulse.pid"
      for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
      if [ -n "${PULSE_LISTEN_MS:-}" ]; then
          parec -d bench.monitor --latency-msec="$PULSE_LISTEN_MS" > /dev/null & listener=$!
          # The silence queued before the listener came is dropped by a suspension.
          pactl suspend-sink bench 1; pactl suspend-sink bench 0
      fi
      run_driver pulseaudio pulseaudio "$(cat "$work/pulse.pid")"
      [ -n "${PULSE_LISTEN_MS:-}" ] && kill "$listener"
      kill "$(cat "$work/pulse.pid")" )
    ran+=(pulseaudio)
else
    echo "--- pulseaudio: not installed, skipped ---"
fi

if ! wanted pipewire; then
    :
elif command -v pipewire > /dev/null && command -v wireplumber > /dev/null && command -v dbus-run-session > /dev/null; then
    ( private pipewire
      pipewire > "$work/pw.log" 2>&1 & pw=$!
      sleep 0.5
      # WirePlumber links streams to the sink; it wants a session bus.
      dbus-run-session -- wireplumber > "$work/wp.log" 2>&1 & wp=$!
      pipewire-pulse > "$work/pp.log" 2>&1 & pp=$!
      sleep 1
      pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=bench media.class=Audio/Sink
          object.linger=true audio.position=[FL FR] audio.rate=48000 }' > /dev/null
      for _ in $(seq 50); do pactl info 2>/dev/null | grep -q "Default Sink: bench" && break; sleep 0.1; done
      run_driver pipewire pipewire "$pw"
      kill "$pp" "$wp" "$pw" )
    ran+=(pipewire)
else
    echo "--- pipewire: not installed, skipped ---"
fi

# One table: a row a figure, a column a driver.
echo
echo "--- all drivers ---"
python3 - "$work" "${ran[@]}" <<'PY'
import sys
work, names = sys.argv[1], sys.argv[2:]
figures, order = {}, []
for name in names:
    for line in open(f"{work}/{name}.txt"):
        if line.startswith("= ") and " = " in line[2:]:
            key, value = line[2:].rstrip("\n").split(" = ", 1)
            if key not in order: order.append(key)
            figures.setdefault(key, {})[name] = value
print("| figure | " + " | ".join(names) + " |")
print("|---|" + "---|" * len(names))
for key in order:
    print(f"| {key} | " + " | ".join(figures[key].get(n, "") for n in names) + " |")
PY
