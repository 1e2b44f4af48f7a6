#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test:
# unit tests, the VST3 host test, the standalone smoke test (CTest), the page
# tests in headless Chromium and a bounded fuzzing run of the state and bank
# file readers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVELLE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

status=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" || status=1

if [[ -x "$root/tests/web/run.sh" ]]; then
    KORVELLE_PARAMETER_DUMP="$build/parameters.json" KORVELLE_ARTEFACTS_DIR="$build/artefacts" "$root/tests/web/run.sh" || status=1
fi

bash "$root/scripts/fuzz.sh" || status=1

exit "$status"
