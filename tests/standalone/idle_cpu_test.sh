#!/usr/bin/env bash
# What the standalone app with its editor costs while the user only looks at
# it: the CPU time of the app and every process under it (the web view's
# helper and WebKit's processes), read from /proc over 10 s on a virtual
# display, with the page scrolled so that the oscilloscope is in view.
# - idle, nothing playing: under 5 % of one core;
# - a key of the on-screen keyboard held with the real pointer: under 15 %.
# There is no audio device on the test machines, so the engine renders
# nothing here; what is measured is the editor's own cost. CPU time does not
# grow with the machine's load, so the limits hold on a busy machine too.
set -euo pipefail

app="${1:?path of the standalone executable}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp"

cat > "$scratch/run.sh" <<'INNER'
set -u
source "$CONTROL"
app="$1"
ticks_per_second="$(getconf CLK_TCK)"

# tree_of pid: the pid and every process below it, one a line.
tree_of() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            found[root] = 1; print root
            do {
                more = 0
                for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; print p; more = 1 }
            } while (more)
        }'
}

# ticks_of_tree pid: "pid ticks" for each process of the tree, ticks being its
# user and system time and that of its ended children it has waited for.
ticks_of_tree() {
    local pid stat
    for pid in $(tree_of "$1"); do
        stat="$(cat "/proc/$pid/stat" 2> /dev/null)" || continue
        # The fields after the command name, which may hold spaces.
        echo "$pid $(awk '{ print $12 + $13 + $14 + $15 }' <<< "${stat##*) }")"
    done
}

# share_of_core pid seconds: the share of one core, in percent, that the tree
# used over that many seconds (a process that appeared meanwhile counts whole).
share_of_core() {
    local before after started ended
    before="$(ticks_of_tree "$1")"
    started="$(date +%s.%N)"
    sleep "$2"
    after="$(ticks_of_tree "$1")"
    ended="$(date +%s.%N)"
    awk -v hz="$ticks_per_second" -v seconds="$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')" '
        NR == FNR { before[$1] = $2; next }
        { used += $2 - (($1 in before) ? before[$1] : 0) }
        END { printf "%.1f\n", 100 * used / hz / seconds }' <(echo "$before") <(echo "$after")
}

"$app" > "$SCRATCH/app.log" 2>&1 &
pid=$!
wait_for_window "$pid" "$SCRATCH/app.log" || exit 1

# The page is up once the browser process under the helper runs and has had
# time to load and lay out the page.
helper=""
for _ in $(seq 1 240); do
    helper="$(helper_of "$pid")"
    [[ -n "$helper" ]] && pgrep -P "$helper" > /dev/null && break
    sleep 0.25
done
[[ -n "$helper" ]] || { echo "no web view helper appeared"; kill -9 "$pid"; exit 1; }
sleep 5

window="$(xdotool search --onlyvisible --name '^Korvelle$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT
# Scrolled to its end, the page shows the effects row with the oscilloscope
# and, below it, the keyboard.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
for _ in $(seq 1 30); do xdotool click 5; sleep 0.05; done
# Start-up work (loading, the first layouts and paints) is over well before
# the measuring starts.
sleep 10
[[ -n "${SCREENSHOT_DIR:-}" ]] && import -window root "$SCREENSHOT_DIR/idle_cpu_scope_in_view.png"

failures=0
idle="$(share_of_core "$pid" 10)"
echo "idle with the oscilloscope in view: $idle % of one core"
awk -v v="$idle" 'BEGIN { exit !(v < 5) }' || { echo "FAIL: idle costs $idle % of one core, not under 5 %"; failures=$((failures + 1)); }

# A white key near the middle of the keyboard, at the bottom of the window.
xdotool mousemove $((X + WIDTH * 2 / 5)) $((Y + HEIGHT - 30))
xdotool mousedown 1
sleep 1
[[ -n "${SCREENSHOT_DIR:-}" ]] && import -window root "$SCREENSHOT_DIR/idle_cpu_key_held.png"
held="$(share_of_core "$pid" 10)"
xdotool mouseup 1
echo "with a key held: $held % of one core"
awk -v v="$held" 'BEGIN { exit !(v < 15) }' || { echo "FAIL: a held key costs $held % of one core, not under 15 %"; failures=$((failures + 1)); }

quit_app "$pid" > /dev/null || failures=$((failures + 1))
((failures == 0)) || { echo "--- app output:"; cat "$SCRATCH/app.log"; }
exit $((failures > 0))
INNER

export SCRATCH="$scratch" HOME="$scratch/home" TMPDIR="$scratch/tmp"
export CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/app_control.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app"
