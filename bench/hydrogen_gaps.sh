#!/usr/bin/env bash
# KETOBA and Hydrogen on the same server at the same time, each on a null
# sink of its own: bench/server_gaps.sh with Hydrogen beside us, playing our
# demo (bench/hydrogen_song.py makes it a Hydrogen song, a step a tick, in
# song mode, looped) on a recorded kit from hydrogen-drumkits through its
# PulseAudio driver at its own default buffer (1024 frames). Gaps in both
# monitors, the servers' own underrun counts for both streams, and
# Hydrogen's CPU and wakes, paused and playing, beside ours.
#
#   bash bench/hydrogen_gaps.sh                   both servers, root and ketoba-rt, quiet and 5x90
#   CORES=10-14 LOADS="5x90" bash bench/hydrogen_gaps.sh
#   HYDROGEN_KIT="ColomboAcousticDrumkit" ...   another kit of /usr/share/hydrogen/data/drumkits
#
# Run bench/setup.sh --hydrogen --user ketoba-rt once first.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v h2player > /dev/null; then
    echo "no h2player: run bench/setup.sh --hydrogen first" >&2
    exit 1
fi
export HYDROGEN=yes FRAMES=${FRAMES:-auto} LOADS=${LOADS:-none 5x90}
exec bash bench/server_gaps.sh "$@"
