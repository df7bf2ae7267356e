#!/usr/bin/env bash
# Gaps a listener hears, per sound server, user, device buffer and load: a
# private PulseAudio or PipeWire with a null sink, its monitor recorded
# beside the window benchmark's own recording of the card
# (bench_sdl_realtime --record-audio), the two held against each other by
# bench/sound_gaps.py; with the benchmark's CPU, wakes and latency figures
# and the server's own count of underruns in the play.
#
#   bash bench/server_gaps.sh
#   SERVERS="pulseaudio pipewire" USERS="root ketoba-rt" FRAMES="auto 128 256 512 1024"
#   LOADS="none 15x90" PAUSED=20 KEYS=40 PLAYING=300     (the defaults)
#   CORES=10-14       everything (servers, programs, stress-ng) on those cores only
#   KEEP=yes          the recordings and the servers' logs of each run kept
#   HYDROGEN=yes      Hydrogen plays our demo beside us on the same server, on
#                     a null sink of its own (bench/hydrogen_gaps.sh sets it)
#
# USERS other than root run through su, each with its own runtime
# directory; real time for them comes through rtkit when a system bus and
# rtkit-daemon run (bench/setup.sh starts both). A load "NxP" runs
# stress-ng on N workers at P per cent for the run, on CORES where given.
#
# The servers' own counts: PulseAudio logs each stream's underrun at debug
# level ("underrun of 'NAME'"); PipeWire's graph errors of each node are
# pw-top's ERR column (read from a tmux pane at the play's start and end),
# and pipewire-pulse logs its clients' underflows at info level. Gaps from
# the monitor alone (a cut with sound within 3 ms on both sides) are given
# for both programs, KETOBA's beside the count against its card.
set -uo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build=$(cd "${KETOBA_BUILD:-build}" && pwd)
if [ -n "${CORES:-}" ] && [ -z "${KETOBA_GAPS_PINNED:-}" ]; then
    KETOBA_GAPS_PINNED=1 exec taskset -c "$CORES" bash "$0" "$@"
fi

# The line counts of the servers' logs, pw-top's pane and Hydrogen's CPU and
# wakes at one moment of the run, as "NAME KEY=VALUE ..." in $work/marks.
mark() {
    local line="$1 time=$(date +%s.%N)" f
    for f in server pp; do
        [ -f "$work/$f.log" ] && line+=" $f=$(wc -l < "$work/$f.log")"
    done
    if [ -n "${h2pid:-}" ] && [ -d "/proc/$h2pid" ]; then
        line+=" h2cpu=$(awk '{ print $14 + $15 }' "/proc/$h2pid/stat")"
        line+=" h2wakes=$(cat /proc/"$h2pid"/task/*/status 2>/dev/null |
            awk '/ctxt_switches/ { n += $2 } END { print n }')"
    fi
    echo "$line" >> "$work/marks"
    [ -n "${tmuxSocket:-}" ] && tmux -L "$tmuxSocket" capture-pane -p > "$work/pwtop.$1" 2>/dev/null
}
markValue() { sed -n "s/^$1 .*\b$2=\([^ ]*\).*/\1/p" "$work/marks" | head -1; }

# Hydrogen on its own sink, its monitor recorded, paused until `p`.
startHydrogen() {
    mkdir -p "$HOME/.hydrogen"
    sed 's|<audio_driver>.*</audio_driver>|<audio_driver>PulseAudio</audio_driver>|;
         s|<samplerate>.*</samplerate>|<samplerate>48000</samplerate>|' \
        /usr/share/hydrogen/data/hydrogen.default.conf > "$HOME/.hydrogen/hydrogen.conf"
    python3 "$here/bench/hydrogen_song.py" "$build/kit/demo.txt" \
        "/usr/share/hydrogen/data/drumkits/${HYDROGEN_KIT:-The Black Pearl 1.0}" "$work/demo.h2song" || return 1
    mkfifo "$work/h2in"
    PULSE_SINK=hydrogen h2player "$work/demo.h2song" < "$work/h2in" > "$work/h2.log" 2>&1 &
    h2pid=$!; pids+=("$h2pid")
    exec 3> "$work/h2in"
    # It reads every kit it has before it listens.
    for _ in $(seq 100); do grep -q "Press p for play" "$work/h2.log" && break; sleep 0.2; done
}

# "name count, ..." of the lines matching a pattern with the name in group 1, between two marks.
countByName() {
    local log=$1 pattern=$2 from to
    from=$(markValue play "$3") to=$(markValue played "$3")
    { [ -z "$from" ] || [ -z "$to" ] || [ "$to" -le "$from" ]; } && { echo "none"; return; }
    sed -n "$((from + 1)),${to}p" "$log" | sed -n "s/$pattern/\1/p" | sort | uniq -c |
        awk '{ n = $1; $1 = ""; sub(/^ /, ""); printf "%s%s %d", sep, $0, n; sep = ", " } END { if (!NR) printf "none" }'
}

# pw-top's ERR by node name: the end's count less the start's (a node new since counts from 0).
pwtopErrors() {
    [ -f "$work/pwtop.play" ] && [ -f "$work/pwtop.played" ] || { echo "none"; return; }
    awk 'FNR == 1 { file++ } /^S +ID +QUANT/ { at = index($0, "NAME") }
         at && $1 ~ /^[A-Z]$/ && $2 ~ /^[0-9]+$/ {
             name = substr($0, at); sub(/^[+= ]+/, "", name); sub(/ +$/, "", name)
             key = $2 " " name
             if (file == 1) start[key] = $9; else if ($1 == "R") { end[key] = $9; names[key] = name }
         }
         END { for (k in end) sum[names[k]] += end[k] - (k in start ? start[k] : 0)
               for (n in sum) { printf "%s%s %d", sep, n, sum[n]; sep = ", " }
               if (!length(sum)) printf "none" }' "$work/pwtop.play" "$work/pwtop.played"
}

if [ "${1:-}" = cell ]; then
    # One run, as the user it is started as: server, monitor, benchmark, gaps.
    server=$2 frames=$3 out=$4
    work=$(mktemp -d /tmp/ketoba-gaps.XXXXXX)
    mkdir -p "$work/run" "$work/home"; chmod 700 "$work/run"
    export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
    unset PULSE_SERVER PULSE_SINK DBUS_SESSION_BUS_ADDRESS SDL_AUDIODRIVER
    pids=() tmuxSocket="" h2pid=""
    finish() {
        [ -n "$tmuxSocket" ] && tmux -L "$tmuxSocket" kill-server 2>/dev/null
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null
        if [ -n "${KEEP:-}" ]; then echo "(recordings and logs kept in $work)" >> "$out"; else rm -rf "$work"; fi
    }
    trap finish EXIT
    sinks=(bench); [ "${HYDROGEN:-}" = yes ] && sinks+=(hydrogen)
    if [ "$server" = pulseaudio ]; then
        loads=(); for s in "${sinks[@]}"; do loads+=(-L "module-null-sink sink_name=$s rate=48000"); done
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-level=debug \
            "${loads[@]}" -L module-native-protocol-unix > "$work/server.log" 2>&1 &
        pids+=($!); serverPid=$!
        for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
        pactl set-default-sink bench
    else
        PIPEWIRE_DEBUG=3 pipewire > "$work/server.log" 2>&1 & pids+=($!); serverPid=$!
        sleep 0.5
        # WirePlumber wants a session bus: ours, ended with the rest.
        dbus-daemon --session --nofork --address="unix:path=$work/run/bus" 2> /dev/null & pids+=($!)
        sleep 0.2
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus" wireplumber > "$work/wp.log" 2>&1 & pids+=($!)
        PIPEWIRE_DEBUG=3 pipewire-pulse > "$work/pp.log" 2>&1 & pids+=($!)
        sleep 1
        priority=2000
        for s in "${sinks[@]}"; do
            # bench above the rest, so that it is the default the program's stream goes to
            pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$s media.class=Audio/Sink
                object.linger=true audio.position=[MONO] audio.rate=48000 priority.session=$priority
                priority.driver=$priority }" > /dev/null
            priority=500
        done
        for _ in $(seq 50); do pactl info 2>/dev/null | grep -q "Default Sink: bench" && break; sleep 0.1; done
        tmuxSocket="ketoba-gaps-$$"
        tmux -L "$tmuxSocket" new-session -d -x 200 -y 50 pw-top
    fi
    [ "${HYDROGEN:-}" = yes ] && { startHydrogen || echo "= hydrogen = did not start" >> "$out"; }
    monitorAt=$(date +%s.%N)
    parec -d bench.monitor --format=s16le --channels=1 --rate=48000 --file-format=wav "$work/monitor.wav" &
    recorders=($!)
    if [ -n "$h2pid" ]; then
        parec -d hydrogen.monitor --format=s16le --channels=1 --rate=48000 --file-format=wav "$work/h2.wav" &
        recorders+=($!)
    fi
    framesArg=(); [ "$frames" != auto ] && framesArg=(--frames "$frames")
    # The host picks SDL's driver for the server itself.
    export SDL_AUDIODRIVER=auto
    cpuBefore=$(awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$serverPid/stat")
    start=$(date +%s.%N)
    paused=${PAUSED:-20} keys=${KEYS:-40} playing=${PLAYING:-300}
    # The benchmark's own timeline (its start, a paused stretch, live hits, the play), a second inside each end.
    playFrom=$(awk -v p="$paused" -v k="$keys" 'BEGIN { print 3 + p + 0.5 + k * 0.25 + 0.5 + 1.5 }')
    (
        sleep 4; mark idle
        sleep "$(awk -v p="$paused" 'BEGIN { print p - 2 }')"; mark idled
        [ -n "$h2pid" ] && echo p >&3
        sleep "$(awk -v f="$playFrom" -v p="$paused" 'BEGIN { print f - 1 - p }')"; mark play
        sleep "$((playing - 2))"; mark played
    ) &
    marker=$!
    "$build/bench/bench_sdl_realtime" --paused "$paused" --keys "$keys" --playing "$playing" \
        "${framesArg[@]}" --record-audio "$work/card.wav" > "$out" 2>&1
    wait "$marker"
    cpuAfter=$(awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$serverPid/stat")
    echo "= server CPU = $(awk -v a="$cpuBefore" -v b="$cpuAfter" -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f %%", (b - a) / (e - s) * 100 }')" >> "$out"
    sleep 0.5
    for r in "${recorders[@]}"; do kill -INT "$r"; wait "$r" 2>/dev/null; done
    span=$(sed -n 's/^= play in recording = //p' "$out")
    python3 "$here/bench/sound_gaps.py" "$work/card.wav" "$work/monitor.wav" --from "${span% *}" --to "${span#* }" >> "$out"
    if [ "$server" = pulseaudio ]; then
        echo "= server underruns = $(countByName "$work/server.log" ".*[Uu]nderrun o[fn] '\(.*\)'.*" server)" >> "$out"
    else
        echo "= server graph errors = $(pwtopErrors)" >> "$out"
        echo "= server client too slow = $(countByName "$work/server.log" '.*(\(.*\)-[0-9]*) client too slow.*' server)" >> "$out"
        echo "= server underflows = $(countByName "$work/pp.log" '.*\[\(.*\)\]: UNDERFLOW.*' pp)" >> "$out"
    fi
    if [ -n "$h2pid" ]; then
        from=$(awk -v a="$monitorAt" -v b="$(markValue play time)" 'BEGIN { print b - a }')
        to=$(awk -v a="$monitorAt" -v b="$(markValue played time)" 'BEGIN { print b - a }')
        python3 "$here/bench/sound_gaps.py" --monitor-only "$work/h2.wav" --from "$from" --to "$to" |
            sed 's/^= monitor gap/= hydrogen monitor gap/; s/^  monitor gaps/  hydrogen monitor gaps/' >> "$out"
        hz=$(getconf CLK_TCK)
        for phase in "idle idled paused" "play played playing"; do
            set -- $phase
            awk -v hz="$hz" -v c0="$(markValue "$1" h2cpu)" -v c1="$(markValue "$2" h2cpu)" -v w0="$(markValue "$1" h2wakes)" \
                -v w1="$(markValue "$2" h2wakes)" -v t0="$(markValue "$1" time)" -v t1="$(markValue "$2" time)" -v n="$3" \
                'BEGIN { printf "= hydrogen CPU %s = %.2f %%\n= hydrogen wakes a second %s = %.0f\n", n, (c1 - c0) / hz / (t1 - t0) * 100, n, (w1 - w0) / (t1 - t0) }' >> "$out"
        done
        echo "= hydrogen threads = $(ps -L -o cls=,rtprio=,comm= -p "$h2pid" | awk '{ printf "%s%s %s/%s", sep, $3, $1, $2; sep = ", " }')" >> "$out"
        echo q >&3
    fi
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
                    stressPin=(); [ -n "${CORES:-}" ] && stressPin=(--taskset "$CORES")
                    stress-ng --cpu "${load%x*}" --cpu-load "${load#*x}" "${stressPin[@]}" --timeout 0 > /dev/null 2>&1 &
                    stressPid=$!
                fi
                echo "--- $server, $user, $frames frames, load $load ($(cut -d' ' -f1-3 /proc/loadavg)) ---"
                if [ "$user" = root ]; then
                    bash "$0" cell "$server" "$frames" "$out"
                else
                    su "$user" -s /bin/bash -c "KETOBA_BUILD='$build' PAUSED='${PAUSED:-20}' KEYS='${KEYS:-40}' \
                        PLAYING='${PLAYING:-300}' HYDROGEN='${HYDROGEN:-}' HYDROGEN_KIT='${HYDROGEN_KIT:-}' KEEP='${KEEP:-}' \
                        KETOBA_GAPS_PINNED=1 bash '$here/bench/server_gaps.sh' cell '$server' '$frames' '$out'"
                fi
                [ -n "$stressPid" ] && kill "$stressPid" && wait "$stressPid" 2>/dev/null
                grep -E "^= (gaps|monitor gaps|late callbacks|CPU playing|CPU paused|wakes a second|all threads|key to handover|key to device|key to device after listening|key to DSP after listening|DSP to device|buffer changes|buffer in play|callback real time|machine thread|device buffer|load average|server[a-zA-Z ]*|hydrogen[a-zA-Z ]*) =|^  (hydrogen )?(monitor )?gaps at|sound:|by thread, playing" "$out"
                rows+=("$out")
            done
        done
    done
done

echo
echo "| server | user | frames | load | gaps | monitor gaps | gap ms | late callbacks | server's count | CPU playing | CPU paused | wakes (program) | wakes (all threads) | key to device | key to device after listening | callback real time | Hydrogen: monitor gaps | Hydrogen: CPU playing (paused) | Hydrogen: wakes/s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for out in "${rows[@]}"; do
    name=$(basename "$out" .txt)
    IFS=- read -r server user frames load <<< "${name/ketoba-rt/ketoba_rt}"
    v() { sed -n "s/^= $1 = //p" "$out" | head -1; }
    counts="$(v 'server underruns')$(v 'server graph errors')"
    [ "$server" = pipewire ] && counts+="; too slow: $(v 'server client too slow'); underflows: $(v 'server underflows')"
    echo "| $server | ${user/ketoba_rt/user} | $frames | $load | $(v gaps) | $(v 'monitor gaps') | $(v 'gap ms') | $(v 'late callbacks') | $counts | $(v 'CPU playing') | $(v 'CPU paused') | $(v 'wakes a second') | $(v "all threads' wakes a second") | $(v 'key to device') | $(v 'key to device after listening') | $(v 'callback real time') | $(v 'hydrogen monitor gaps') | $(v 'hydrogen CPU playing') ($(v 'hydrogen CPU paused')) | $(v 'hydrogen wakes a second playing') |"
done
echo "(results kept in $results)"
