#!/usr/bin/env bash
# own_home.sh command [arguments...]: runs a test with a home folder, XDG
# folders and temporary folder of its own, made fresh in the temporary folder
# and removed afterwards, and returns the command's exit status.
#
# What runs under a test writes where the user's own programs keep their
# files: WebKit's cache and storage, GStreamer's plug-in registry, dconf's
# settings, Chromium's crash reports, JUCE's settings and bank folders. A
# test must leave the user's home folder as it found it, and tests running at
# once must not see each other's files.
set -u

scratch="$(mktemp -d "${TMPDIR:-/tmp}/korvelle-test.XXXXXX")" || exit 1
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/home" "$scratch/config" "$scratch/cache" "$scratch/data" "$scratch/state" "$scratch/tmp"
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
# Through the user's session bus dconf's service would write to the real home.
unset DBUS_SESSION_BUS_ADDRESS

"$@"
