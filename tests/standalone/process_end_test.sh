#!/usr/bin/env bash
# Ends the standalone app on a virtual display the ways a desktop, a service
# manager or a crash end it, and checks that no process of it is left behind:
# the web view's helper and the browser processes under it end with the app.
# - SIGKILL once the app is fully started: nothing of it left 3 s later.
# - SIGTERM once it is fully started: a clean quit within 5 s, exit status 0,
#   the plug-in state saved as "filterState", nothing left 3 s later.
# - SIGTERM as soon as the helper exists, while the web view is still
#   starting: the same clean quit as a Ctrl+C then.
# - SIGTERM after the helper was killed: still a clean quit with the state
#   saved (telling a helper that is gone to quit must not end the app).
# - SIGHUP once it is fully started (the terminal that started it closed):
#   the same clean quit as SIGTERM.
set -euo pipefail

app="${1:?path of the standalone executable}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cat > "$scratch/run.sh" <<'INNER'
set -u
source "$CONTROL"
app="$1"

# Every process of a run carries this in its environment (the browser
# processes inherit it from the helper), so a process reparented after its
# parent died is still found. Zombies are ended processes and do not count.
processes_of_run() { # mark
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        grep -qxz "KORVELLE_TEST_RUN=$1" "$environ" 2> /dev/null || continue
        pid="${environ#/proc/}"
        pid="${pid%/environ}"
        [[ "$(awk '{ print $3 }' "/proc/$pid/stat" 2> /dev/null)" == Z ]] && continue
        echo "$pid"
    done
}

describe() { # pids
    local pid
    for pid in "$@"; do
        echo "  $pid: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null | cut -c1-120)"
    done
}

# ends_in pid seconds: true when the process has ended within that time.
ends_in() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        kill -0 "$1" 2> /dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$1" 2> /dev/null
}

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# run_case name signal when: when is "started" (the browser process under the
# helper is up and the page had time to load), "starting" (the helper exists)
# or "helper-killed" (started, then the helper was killed).
run_case() {
    case="$1"
    local signal="$2" when="$3" mark="korvelle-$$-$RANDOM-$1"
    local home="$SCRATCH/$1/home"
    mkdir -p "$home" "$SCRATCH/$1/tmp"
    local log="$SCRATCH/$1/app.log" failures_before=$failures

    # A hang-up must reach the app even when the test runs under nohup.
    env --default-signal=HUP -u XDG_CONFIG_HOME HOME="$home" TMPDIR="$SCRATCH/$1/tmp" KORVELLE_TEST_RUN="$mark" \
        "$app" > "$log" 2>&1 &
    local pid=$! helper="" i
    wait_for_window "$pid" "$log" || { fail "the app did not start"; return; }

    for ((i = 0; i < 240; i++)); do
        helper="$(helper_of "$pid")"
        [[ -n "$helper" ]] && { [[ "$when" == starting ]] || pgrep -P "$helper" > /dev/null; } && break
        sleep 0.25
    done
    [[ -n "$helper" ]] || fail "no web view helper appeared"
    [[ "$when" != starting ]] && sleep 2
    if [[ "$when" == helper-killed ]]; then
        kill -KILL "$helper"
        sleep 1
        kill -0 "$pid" 2> /dev/null || fail "the app ended with its helper"
    fi

    local before
    before=($(processes_of_run "$mark"))
    echo "$case: ${#before[@]} processes before the signal"
    local sent
    sent="$(date +%s.%N)"
    kill "-$signal" "$pid"

    if [[ "$signal" == TERM || "$signal" == HUP ]]; then
        local limit=5
        [[ "$when" == starting ]] && limit=60 # quitting waits for the web view to finish starting
        if ends_in "$pid" "$limit"; then
            awk -v sent="$sent" -v now="$(date +%s.%N)" -v name="$case" \
                -v signal="$signal" 'BEGIN { printf "%s: quit %.2f s after SIG%s\n", name, now - sent, signal }'
            local status=0
            wait "$pid" || status=$?
            [[ "$status" -eq 0 ]] || fail "exit status $status, not a clean quit"
            local settings="$home/.config/Korvelle/Korvelle.settings"
            grep -q 'name="filterState"' "$settings" 2> /dev/null || fail "no filterState saved in $settings"
        else
            fail "the app did not quit within $limit s of SIG$signal"
        fi
    else
        wait "$pid" 2> /dev/null || true
    fi

    # Nothing of the run may be left 3 s after the app has gone.
    local left=()
    for ((i = 0; i < 30; i++)); do
        left=($(processes_of_run "$mark"))
        ((${#left[@]} == 0)) && break
        sleep 0.1
    done
    if ((${#left[@]})); then
        fail "${#left[@]} processes left 3 s after the app ended:"
        describe "${left[@]}"
        kill -KILL "${left[@]}" 2> /dev/null || true
    fi
    ((failures == failures_before)) || { echo "--- app output ($case):"; cat "$log"; }
}

run_case killed KILL started
run_case terminated TERM started
run_case terminated-while-starting TERM starting
run_case terminated-without-helper TERM helper-killed
run_case hung-up HUP started

((failures == 0)) && echo "no process left behind; SIGTERM and SIGHUP quit cleanly and saved the state"
exit $((failures > 0))
INNER

export SCRATCH="$scratch"
export CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/app_control.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app"
