#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine to build and test the project:
# Debian packages, JUCE 8.0.6 source with the project's patches and the page
# tests' npm packages.
# Safe to run again: it skips what is already done.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
    libwebkit2gtk-4.1-dev libgtk-3-dev libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig-dev libcurl4-gnutls-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
    xvfb xauth x11-apps x11-utils imagemagick xdotool jackd2
    libgtest-dev libgmock-dev libbenchmark-dev
    libexpat1-dev clang libclang-rt-14-dev
    chromium
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

sudo_cmd=()
[[ "$(id -u)" -eq 0 ]] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"${sudo_cmd[@]}" bash "$root/scripts/fetch-juce.sh"
# Every time, not only after a fresh fetch: a tree unpacked earlier gets the
# patches added or changed since.
"${sudo_cmd[@]}" bash "$root/scripts/patch-juce.sh"

if [[ -f "$root/tests/web/package.json" ]]; then
    if [[ ! -d "$root/tests/web/node_modules" || "$root/tests/web/package-lock.json" -nt "$root/tests/web/node_modules" ]]; then
        (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
    fi
fi
