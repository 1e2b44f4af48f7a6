#!/usr/bin/env bash
# Fetches JUCE 8.0.6 as Debian's source package (with Debian's patches applied)
# into third_party/juce, then applies the project's own patches right after
# unpacking (scripts/patch-juce.sh). The archive address is taken from this
# machine's own apt configuration; nothing here names a host.
set -euo pipefail

want_version="8.0.6+ds-2"
want_upstream="8.0.6"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/third_party/juce"
stamp="$dest/.korvelle-juce-version"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$want_version" && -f "$dest/CMakeLists.txt" ]]; then
    echo "JUCE $want_version already in $dest"
    exit 0
fi

# The first Debian archive URI configured on this machine (deb822 or one-line form).
find_archive_uri() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        uri=$(awk 'tolower($1)=="uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" \
              | grep -v -- '-security' | grep '/debian/*$' | head -n 1 || true)
        [[ -n "$uri" ]] && { echo "$uri"; return; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        uri=$(awk '$1=="deb" { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) { print $i; break } }' "$f" \
              | grep -v -- '-security' | grep '/debian/*$' | head -n 1 || true)
        [[ -n "$uri" ]] && { echo "$uri"; return; }
    done
}

uri="$(find_archive_uri)"
if [[ -z "$uri" ]]; then
    echo "error: no Debian archive found in this machine's apt sources" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/parts"
echo "deb-src $uri trixie main" > "$work/sources.list"
apt_opts=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache::Archives=$work/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
)
echo "Fetching JUCE $want_version source from $uri (trixie)"
apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "juce=$want_version")

dsc="$(ls "$work"/juce_*.dsc 2>/dev/null | head -n 1 || true)"
if [[ -z "$dsc" || "$(basename "$dsc")" != "juce_${want_version}.dsc" ]]; then
    echo "error: could not get the JUCE source package $want_version (got: ${dsc:-nothing})" >&2
    exit 1
fi

rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
(cd "$work" && dpkg-source -x "$(basename "$dsc")" unpacked >/dev/null)

if ! grep -q "VERSION $want_upstream" "$work/unpacked/CMakeLists.txt"; then
    echo "error: the unpacked JUCE is not version $want_upstream" >&2
    exit 1
fi
mv "$work/unpacked" "$dest"
echo "$want_version" > "$stamp"
echo "JUCE $want_version unpacked into $dest"
bash "$root/scripts/patch-juce.sh" "$dest"
