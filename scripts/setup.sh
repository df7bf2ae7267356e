#!/usr/bin/env bash
# Installs what building and testing KETOBA needs, if it is missing (Debian).
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libpng-dev libsdl2-dev xvfb xauth xdotool clang-14 libclang-rt-14-dev
    libsndfile1-dev libsoxr-dev sox libfluidsynth-dev fluid-soundfont-gm libpugixml-dev libarchive-dev
    dpkg-dev fakeroot file lintian desktop-file-utils groff man-db mandoc appstream x11-utils
    emscripten node-acorn chromium
    pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon libdbus-1-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
