#!/usr/bin/env bash
# Applies the project's own fixes to the fetched JUCE (scripts/juce-patches/,
# unified diffs against the unpacked Debian source tree, applied in name
# order). JUCE's code ships inside the product, so its faults are ours to mend.
#
# Safe to run again, and run by scripts/setup.sh on every set-up, so a tree
# unpacked before a patch was added or changed gets it too. Copies of the
# patches applied to the tree are kept in third_party/juce/.korvelle-patches;
# when they differ from the current set, the recorded ones are taken out
# first (last one first) and the current set is applied afresh. A patch that
# does not apply stops the set-up with a message naming it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${1:-$root/third_party/juce}"
patches="$root/scripts/juce-patches"
record="$dest/.korvelle-patches"

fail() {
    echo "error: $*" >&2
    echo "error: JUCE in $dest is not as the build expects; remove third_party/juce and run scripts/setup.sh again" >&2
    exit 1
}

[[ -f "$dest/CMakeLists.txt" ]] || fail "no JUCE source tree in $dest"
command -v patch > /dev/null || fail "the 'patch' program is missing (Debian package patch)"

wanted=()
for p in "$patches"/*.patch; do
    [[ -f "$p" ]] && wanted+=("$p")
done

recorded=()
if [[ -d "$record" ]]; then
    for p in "$record"/*.patch; do
        [[ -f "$p" ]] && recorded+=("$p")
    done
fi

# The same names with the same contents: nothing to do.
same_set() {
    ((${#wanted[@]} == ${#recorded[@]})) || return 1
    local i
    for i in "${!wanted[@]}"; do
        [[ "$(basename "${wanted[$i]}")" == "$(basename "${recorded[$i]}")" ]] || return 1
        cmp -s "${wanted[$i]}" "${recorded[$i]}" || return 1
    done
}

run_patch() { # patch options..., patch file last
    local file="${*: -1}"
    # --force: never a question on the terminal, and no guessing of reversed patches.
    patch -d "$dest" -p1 --force --no-backup-if-mismatch -r - "${@:1:$#-1}" -i "$file"
}

# Applied when it comes out cleanly. Asked before any forward try: a hunk that
# only adds lines would apply a second time.
in_tree() { run_patch -R --dry-run "$1" > /dev/null 2>&1; }

all_in_tree() {
    local p
    for p in "${wanted[@]}"; do
        in_tree "$p" || return 1
    done
}

if same_set && all_in_tree; then
    echo "JUCE patches already applied (${#wanted[@]})"
    exit 0
fi

# Take out what an earlier set-up applied, last patch first.
for ((i = ${#recorded[@]} - 1; i >= 0; i--)); do
    p="${recorded[$i]}"
    if in_tree "$p"; then
        run_patch -R -s "$p" || fail "could not take out the earlier JUCE patch $(basename "$p")"
        echo "Took out the earlier JUCE patch $(basename "$p")"
    elif ! run_patch --dry-run "$p" > /dev/null 2>&1; then
        fail "the earlier JUCE patch $(basename "$p") is recorded as applied but does not come out cleanly"
    fi # else it was taken out by hand: only the record goes
    rm -f "$p"
done

mkdir -p "$record"
for p in "${wanted[@]}"; do
    name="$(basename "$p")"
    if in_tree "$p"; then
        # Applied by hand or by a set-up that was cut short before recording it.
        echo "JUCE patch $name was already applied"
    elif run_patch --dry-run "$p" > "$record/.dry-run.log" 2>&1; then
        run_patch -s "$p" || fail "JUCE patch $name failed half-way"
        echo "Applied JUCE patch $name"
    else
        cat "$record/.dry-run.log" >&2
        fail "JUCE patch $name does not apply to the JUCE source in $dest"
    fi
    cp "$p" "$record/$name"
done
rm -f "$record/.dry-run.log"
