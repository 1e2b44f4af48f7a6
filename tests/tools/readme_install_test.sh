#!/usr/bin/env bash
# Runs the README's command that installs the VST3 bundle, in a home folder
# without ~/.vst3 (as on a fresh machine) and then once more over the first
# install, and checks that a host would find the module each time.
set -euo pipefail

readme="${1:?path of README.md}"
bundle="${2:?path of the built Korvelle.vst3}"
documented="build/Korvelle_artefacts/Release/VST3/Korvelle.vst3"

# The first line naming both, in a code block or between backquotes.
line="$(grep -F -- "$documented" "$readme" | grep -F '~/.vst3' | head -n 1 || true)"
if [[ "$line" == *'`'* ]]; then
    command="$(sed -n 's/.*`\([^`]*~\/\.vst3[^`]*\)`.*/\1/p' <<< "$line")"
else
    command="$(sed 's/^ *//' <<< "$line")"
fi
[[ -n "$command" ]] || { echo "FAIL: no install command for $documented in $readme"; exit 1; }
command="${command//"$documented"/"$bundle"}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
module="$home/.vst3/Korvelle.vst3/Contents/x86_64-linux/Korvelle.so"
for run in "first install" "install again"; do
    HOME="$home" bash -euc "$command" || { echo "FAIL: $run: '$command' failed"; exit 1; }
    if [[ ! -f "$module" ]]; then
        echo "FAIL: $run: '$command' left no $module; ~/.vst3 holds:"
        (cd "$home/.vst3" && find . -maxdepth 3)
        exit 1
    fi
done
echo "'$command' installs $module"
