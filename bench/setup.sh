#!/usr/bin/env bash
# Installs what the real-time benchmarks need beyond the build (Debian): the
# sound servers they run against, the tools they start them with, stress-ng
# for the loaded rows and rtkit for real time as an ordinary user. With
# --user NAME it also makes that user (for bench/server_gaps.sh USERS=NAME)
# and, where no system bus runs (a container), starts one with polkit and
# rtkit-daemon; a polkit rule lets NAME ask rtkit as a desktop session's
# user may (allow_active), which a login without a session is not. With
# --hydrogen it installs Hydrogen and the recorded kits it plays our demo on
# beside us (bench/hydrogen_gaps.sh); tmux holds pw-top, whose screen is
# PipeWire's own count of each stream's errors.
#
#   bash bench/setup.sh [--hydrogen] [--user NAME]
set -euo pipefail
packages=(xvfb xauth pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon
    stress-ng rtkit polkitd tmux)
user="" hydrogen=()
while [ $# -gt 0 ]; do
    case $1 in
        --hydrogen) hydrogen=(hydrogen hydrogen-drumkits); shift ;;
        --user) user=${2:?--user NAME}; shift 2 ;;
        *) echo "usage: bench/setup.sh [--hydrogen] [--user NAME]" >&2; exit 2 ;;
    esac
done
missing=() missingHydrogen=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
for p in "${hydrogen[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missingHydrogen+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ] || [ ${#missingHydrogen[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]} ${missingHydrogen[*]}"
    $sudo apt-get update -qq
    [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    # Hydrogen alone, without the JACK server and the rest it recommends: it plays through PulseAudio here.
    [ ${#missingHydrogen[@]} -eq 0 ] ||
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missingHydrogen[@]}"
fi
[ -n "$user" ] || exit 0
id "$user" > /dev/null 2>&1 || $sudo useradd -m "$user"
rule=/etc/polkit-1/rules.d/49-ketoba-bench-rtkit.rules
$sudo tee "$rule" > /dev/null <<RULE
// The benchmark's user, in place of an active desktop session, may ask rtkit for real-time scheduling.
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0 && subject.user == "$user") return polkit.Result.YES;
});
RULE
if [ ! -S /run/dbus/system_bus_socket ]; then
    $sudo mkdir -p /run/dbus
    $sudo dbus-daemon --system --fork
fi
names=$(dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames)
if ! grep -q org.freedesktop.PolicyKit1 <<< "$names"; then
    $sudo setsid /usr/lib/polkit-1/polkitd --no-debug > /dev/null 2>&1 < /dev/null &
fi
if ! grep -q org.freedesktop.RealtimeKit1 <<< "$names"; then
    # Its output through a pipe: it limits its own file sizes to nothing.
    $sudo setsid sh -c '/usr/libexec/rtkit-daemon 2>&1 | cat > /dev/null' < /dev/null &
fi
sleep 1
dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames |
    grep -q org.freedesktop.RealtimeKit1 && echo "rtkit answers on the system bus; $user may ask it"
