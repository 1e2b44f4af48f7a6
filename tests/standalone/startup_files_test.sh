#!/usr/bin/env bash
# Starts a copy of the standalone program twice on a virtual display, each
# time with its own temporary and home folders, and checks what start-up
# leaves behind: the probe files, the note beside the executable, the logs of
# the exported stub, and the settings file whose saved state must come back
# on the next start. Also checks that both binaries export the stub.
set -euo pipefail

app_built="${1:?path of the standalone executable}"
settings_tool="${2:?path of korvelle_settings_state}"
vst3_module="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/bin"
cp "$app_built" "$scratch/bin/Korvelle"
app="$scratch/bin/Korvelle"
temp="$scratch/tmp"
settings="$scratch/home/.config/Korvelle/Korvelle.settings"
cr=$'\r'

fail() { echo "FAIL: $*"; [[ -f "$scratch/app.log" ]] && cat "$scratch/app.log"; exit 1; }

for binary in "$app" ${vst3_module:+"$vst3_module"}; do
    nm -D --defined-only "$binary" | grep -E ' T Korvelle_EnsureInternalApiStarted$' > /dev/null \
        || fail "$binary does not export Korvelle_EnsureInternalApiStarted"
done

# One start: wait for the window and for the probe written once it is shown,
# then ask the program to quit as Ctrl+C does.
cat > "$scratch/start.sh" <<'INNER'
set -u
source "$CONTROL"
"$APP" > "$SCRATCH/app.log" 2>&1 &
pid=$!
probe_written() { grep -q 'Called function successfully' "$TMPDIR/korvelle_ensure_probe_app_init.log" 2>/dev/null; }
wait_for_window "$pid" "$SCRATCH/app.log" probe_written || exit 1
quit_app "$pid"
INNER

start_app() {
    env -u XDG_CONFIG_HOME SCRATCH="$scratch" APP="$app" CONTROL="$here/app_control.sh" HOME="$scratch/home" TMPDIR="$temp" \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/start.sh" || fail "start $1 went wrong"
}

expect_bytes() { # file, exact content (printf format)
    printf "$2" > "$scratch/expected"
    cmp -s "$1" "$scratch/expected" || fail "$1 holds $(od -c "$1" | head -5), expected $(od -c "$scratch/expected" | head -5)"
}

expect_log_lines() { # file, number of lines, extended regex of every line (without its CR)
    local lines matching
    lines="$(wc -l < "$1")"
    matching="$(grep -cE "^$3${cr}\$" "$1" || true)"
    [[ "$lines" -eq "$2" && "$matching" -eq "$2" ]] || fail "$1 has $lines lines, $matching as expected, wanted $2:$(cat -A "$1")"
}

probe_lines='GetModuleHandleA OK\r\nGetProcAddress returned function ptr\r\nCalled function successfully\r\n'
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}(Z|[+-][0-9]{2}:[0-9]{2})'

check_start_files() { # number of starts so far
    expect_bytes "$temp/korvelle_ensure_probe.log" "$probe_lines"
    expect_bytes "$temp/korvelle_ensure_probe_app_init.log" "$probe_lines"
    expect_bytes "$scratch/bin/standalone_direct_called_ensure_internalapi.log" \
        'Direct call to Korvelle_EnsureInternalApiStarted executed'
    expect_log_lines "$temp/Korvelle_internalapi_ensure_start_called.log" $((3 * $1)) \
        "EnsureInternalApiStarted called at $stamp"
    expect_log_lines "$temp/Korvelle_internalapi_disabled.log" $((3 * $1)) \
        'EnsureInternalApiStarted called but KORVELLE_INTERNAL_API_ENABLED not defined'
}

start_app 1
check_start_files 1
[[ -f "$settings" ]] || fail "no settings file at $settings"
for key in filterState audioSetup shouldMuteInput windowX windowY; do
    grep -q "name=\"$key\"" "$settings" || fail "the settings file lacks $key: $(cat "$settings")"
done
volume="$("$settings_tool" "$settings" osc1_volume)" || fail "no volume in the saved state"
awk -v v="$volume" 'BEGIN { exit !(v > 0.899 && v < 0.901) }' || fail "the saved state holds volume $volume, not the default 0.9"

# A second start replaces the probe files, adds to the logs and brings back
# the state saved in the settings file, which it writes again on quitting.
for stale in "$temp/korvelle_ensure_probe.log" "$temp/korvelle_ensure_probe_app_init.log" \
             "$scratch/bin/standalone_direct_called_ensure_internalapi.log"; do
    printf 'from an earlier start\r\n' > "$stale"
done
"$settings_tool" "$settings" osc1_volume 0.25 > /dev/null
start_app 2
check_start_files 2
[[ "$("$settings_tool" "$settings" osc1_volume)" == "0.25" ]] || fail "the state saved in the settings file did not come back"

echo "start-up files, exported stub and settings as expected"
