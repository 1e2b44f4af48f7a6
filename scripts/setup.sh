#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine to build and test the project:
# Debian packages, JUCE 8.0.6 source with the project's patches and the page
# tests' npm packages. Only the packages need root, and only when one is
# missing: apt-get runs as root or through sudo, everything else as the user.
# Safe to run again: it skips what is already done.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev patch
    libwebkit2gtk-4.1-dev libgtk-3-dev libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig-dev libcurl4-gnutls-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
    xvfb xauth x11-apps x11-utils imagemagick xdotool jackd2 openbox
    libgtest-dev libgmock-dev libbenchmark-dev
    libexpat1-dev clang libclang-rt-14-dev
    chromium
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Installing packages is the only step that needs root; the rest runs as the
# user, so that everything written into the checkout is theirs.
if ((${#missing[@]})); then
    sudo_cmd=()
    if [[ "$(id -u)" -ne 0 ]]; then
        if ! command -v sudo > /dev/null 2>&1; then
            echo "error: these Debian packages are missing: ${missing[*]}" >&2
            echo "error: install them as root (apt-get install ${missing[*]}), or install sudo, then run this again" >&2
            exit 1
        fi
        sudo_cmd=(sudo)
    fi
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A tree that an older set-up unpacked through sudo belongs to root, and the
# patches could not be applied to it.
if [[ "$(id -u)" -ne 0 && -e "$root/third_party" ]]; then
    foreign="$(find "$root/third_party" ! -user "$(id -u)" -print -quit)"
    if [[ -n "$foreign" ]]; then
        echo "error: $foreign does not belong to you (an earlier set-up ran as root);" >&2
        echo "error: remove third_party/ (sudo rm -rf $root/third_party) and run this again" >&2
        exit 1
    fi
fi

bash "$root/scripts/fetch-juce.sh"
# Every time, not only after a fresh fetch: a tree unpacked earlier gets the
# patches added or changed since.
bash "$root/scripts/patch-juce.sh"

if [[ -f "$root/tests/web/package.json" ]]; then
    if [[ ! -d "$root/tests/web/node_modules" || "$root/tests/web/package-lock.json" -nt "$root/tests/web/node_modules" ]]; then
        # npm keeps its download cache and logs in the build folder, not in ~/.npm.
        (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error --cache "$root/build/npm-cache" && touch node_modules)
    fi
fi
