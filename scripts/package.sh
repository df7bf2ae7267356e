#!/usr/bin/env bash
# Builds the Debian package of KETOBA into build/ (or $KETOBA_BUILD):
# ketoba_VERSION_ARCH.deb, from a build of its own in build/package/ with
# Debian's build flags (hardening included), through CPack. The same commit
# gives the same bytes wherever it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KETOBA_BUILD:-build}
tree=$build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Every date in the package is the last commit's, so that two builds of
# the same commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y docs/changelog)
fi
export SOURCE_DATE_EPOCH
# Debian's flags map the source folder's path away; the build folder's
# too, so that no path (not even through the build ID) tells where it was.
mkdir -p "$tree"
treePath=$(cd "$tree" && pwd)
flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS) -ffile-prefix-map=$treePath=build"; }
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETOBA_SANITIZE=OFF -DKETOBA_FUZZ=OFF \
    -DCMAKE_C_FLAGS="$(flags CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$tree" -j "${KETOBA_JOBS:-$(nproc)}" --target installed_files
cpack --config "$tree/CPackConfig.cmake" -B "$build" >/dev/null
rm -rf "$build/_CPack_Packages"
deb=$(ls -t "$build"/ketoba_*.deb | head -1)
echo "$deb"
