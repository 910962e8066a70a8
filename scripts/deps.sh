#!/usr/bin/env bash
# Installs the Debian packages zimvel needs that are not there yet.
#   scripts/deps.sh build   - to build and run the program
#   scripts/deps.sh test    - also what the tests, the package test, the fuzz targets and the
#                             benchmark need (Xvfb, xclip, clang, ...)
set -euo pipefail

want=(cmake make g++ pkg-config qt6-base-dev libxcb1-dev libimagequant-dev libcgif-dev libjpeg-dev libsndfile1-dev
      libpulse-dev libhamlib-dev)
if [ "${1:-build}" = test ]; then
    want+=(libbenchmark-dev xvfb xauth xclip xdotool x11-utils imagemagick)
    # Quicker builds: the compiler cache (the package test builds the same sources twice) and
    # a faster linker for the many test programs.
    want+=(ccache lld)
    # The sound-card road: a private PulseAudio with a null sink, and hamlib's rig tools.
    want+=(pulseaudio pulseaudio-utils libhamlib-utils)
    # clang and its runtime libraries build the fuzz targets (libFuzzer and the sanitizers).
    want+=(clang libclang-rt-14-dev)
    # The package test: cpack's dependency list (dpkg-shlibdeps, file), the desktop entry check.
    want+=(dpkg-dev file desktop-file-utils)
fi

missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "zimvel: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "zimvel: run as root or install sudo to install ${missing[*]}" >&2; exit 1; }
    sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
