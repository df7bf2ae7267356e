#!/usr/bin/env bash
# Gaps a listener hears, per sound server, user, device buffer and load: a
# private PulseAudio or PipeWire with a null sink, its monitor recorded
# beside the window benchmark's own recording of the card
# (bench_sdl_realtime --record-audio), the two held against each other by
# bench/sound_gaps.py; with the benchmark's CPU, wakes and latency figures.
#
#   bash bench/server_gaps.sh
#   SERVERS="pulseaudio pipewire" USERS="root ketoba-rt" FRAMES="auto 128 256 512 1024"
#   LOADS="none 15x90" PAUSED=20 KEYS=40 PLAYING=300     (the defaults)
#
# USERS other than root run through su, each with its own runtime
# directory; real time for them comes through rtkit when a system bus and
# rtkit-daemon run (bench/setup.sh starts both). A load "NxP" runs
# stress-ng on N workers at P per cent for the run.
set -uo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build=$(cd "${KETOBA_BUILD:-build}" && pwd)

if [ "${1:-}" = cell ]; then
    # One run, as the user it is started as: server, monitor, benchmark, gaps.
    server=$2 frames=$3 out=$4
    work=$(mktemp -d /tmp/ketoba-gaps.XXXXXX)
    mkdir -p "$work/run" "$work/home"; chmod 700 "$work/run"
    export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
    unset PULSE_SERVER PULSE_SINK DBUS_SESSION_BUS_ADDRESS SDL_AUDIODRIVER
    pids=()
    finish() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
    trap finish EXIT
    if [ "$server" = pulseaudio ]; then
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
            -L "module-null-sink sink_name=bench rate=48000" -L module-native-protocol-unix > "$work/server.log" 2>&1 &
        pids+=($!); serverPid=$!
        for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
    else
        pipewire > "$work/server.log" 2>&1 & pids+=($!); serverPid=$!
        sleep 0.5
        # WirePlumber wants a session bus: ours, ended with the rest.
        dbus-daemon --session --nofork --address="unix:path=$work/run/bus" & pids+=($!)
        sleep 0.2
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus" wireplumber > "$work/wp.log" 2>&1 & pids+=($!)
        pipewire-pulse > "$work/pp.log" 2>&1 & pids+=($!)
        sleep 1
        pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=bench media.class=Audio/Sink
            object.linger=true audio.position=[MONO] audio.rate=48000 }' > /dev/null
        for _ in $(seq 50); do pactl info 2>/dev/null | grep -q "Default Sink: bench" && break; sleep 0.1; done
    fi
    parec -d bench.monitor --format=s16le --channels=1 --rate=48000 --file-format=wav "$work/monitor.wav" &
    recorder=$!
    framesArg=(); [ "$frames" != auto ] && framesArg=(--frames "$frames")
    # The host picks SDL's driver for the server itself.
    export SDL_AUDIODRIVER=auto
    cpuBefore=$(awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$serverPid/stat")
    start=$(date +%s.%N)
    "$build/bench/bench_sdl_realtime" --paused "${PAUSED:-20}" --keys "${KEYS:-40}" --playing "${PLAYING:-300}" \
        "${framesArg[@]}" --record-audio "$work/card.wav" > "$out" 2>&1
    cpuAfter=$(awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$serverPid/stat")
    echo "= server CPU = $(awk -v a="$cpuBefore" -v b="$cpuAfter" -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f %%", (b - a) / (e - s) * 100 }')" >> "$out"
    sleep 0.5
    kill -INT "$recorder"; wait "$recorder" 2>/dev/null
    span=$(sed -n 's/^= play in recording = //p' "$out")
    python3 "$here/bench/sound_gaps.py" "$work/card.wav" "$work/monitor.wav" --from "${span% *}" --to "${span#* }" >> "$out"
    exit 0
fi

results=$(mktemp -d /tmp/ketoba-gaps-results.XXXXXX)
chmod 777 "$results"
rows=()
for load in ${LOADS:-none 15x90}; do
    for server in ${SERVERS:-pulseaudio pipewire}; do
        for user in ${USERS:-root ketoba-rt}; do
            for frames in ${FRAMES:-auto 128 256 512 1024}; do
                out="$results/$server-$user-$frames-$load.txt"
                stressPid=""
                if [ "$load" != none ]; then
                    stress-ng --cpu "${load%x*}" --cpu-load "${load#*x}" --timeout 0 > /dev/null 2>&1 &
                    stressPid=$!
                fi
                echo "--- $server, $user, $frames frames, load $load ($(cut -d' ' -f1-3 /proc/loadavg)) ---"
                if [ "$user" = root ]; then
                    bash "$0" cell "$server" "$frames" "$out"
                else
                    su "$user" -s /bin/bash -c "KETOBA_BUILD='$build' PAUSED='${PAUSED:-20}' KEYS='${KEYS:-40}' \
                        PLAYING='${PLAYING:-300}' bash '$here/bench/server_gaps.sh' cell '$server' '$frames' '$out'"
                fi
                [ -n "$stressPid" ] && kill "$stressPid" && wait "$stressPid" 2>/dev/null
                grep -E "^= (gaps|late callbacks|CPU playing|CPU paused|wakes a second|all threads|key to device|callback real time|machine thread|device buffer|load average) =|^  gaps at|sound:|by thread, playing" "$out"
                rows+=("$out")
            done
        done
    done
done

echo
echo "| server | user | frames | load | gaps | gap ms | late callbacks | CPU playing | CPU paused | wakes (program) | wakes (all threads) | key to device | callback real time |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for out in "${rows[@]}"; do
    name=$(basename "$out" .txt)
    IFS=- read -r server user frames load <<< "${name/ketoba-rt/ketoba_rt}"
    v() { sed -n "s/^= $1 = //p" "$out" | head -1; }
    echo "| $server | ${user/ketoba_rt/user} | $frames | $load | $(v gaps) | $(v 'gap ms') | $(v 'late callbacks') | $(v 'CPU playing') | $(v 'CPU paused') | $(v 'wakes a second') | $(v "all threads' wakes a second") | $(v 'key to device') | $(v 'callback real time') |"
done
echo "(results kept in $results)"
