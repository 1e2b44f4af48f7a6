#!/usr/bin/env bash
# The objects built with -mavx2 or -mavx512f may define no weak or unique symbols: the
# linker keeps one copy of such code for the whole program, and if it kept the
# AVX2 (AVX-512) copy, processors without it would crash in code shared with the
# baseline path. Arguments: the object files of the shared code.
set -euo pipefail
checked=0
status=0
for object in "$@"; do
    [[ "$object" == *Avx2.cpp.o || "$object" == *Avx512.cpp.o ]] || continue
    checked=$((checked + 1))
    shared=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WwVvu]$/' || true)
    if [[ -n "$shared" ]]; then
        echo "$object defines code the linker may share with baseline code:"
        echo "$shared"
        status=1
    fi
done
echo "AVX2 objects checked: $checked"
exit "$status"
