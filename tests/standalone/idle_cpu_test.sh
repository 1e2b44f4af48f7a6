#!/usr/bin/env bash
# What the standalone app with its editor costs while the user only looks at
# it or plays: the CPU time of the app and every process under it (the web
# view's helper and WebKit's processes), read from /proc over 10 s on a
# virtual display, with the page scrolled so that the oscilloscope is in view.
# CPU time does not grow with the machine's load, so the limits hold on a busy
# machine too.
#   idle_cpu_test.sh <app> <korvelle_settings_state> editor|playing
# editor: the app has no audio device (the test machines have no sound card);
# idle, nothing playing: under 5 % of one core.
# playing: the app plays into a private JACK server with the dummy backend,
# which asks for blocks in real time as a sound card would, so the engine
# renders and the oscilloscope moves (a second of the app's output, recorded
# from the server, must not be silent); jackd is not under the app, as a sound
# server is not:
# - a key of the on-screen keyboard held with the real pointer: under 15 %;
# - a chord sounding (four keys struck by sliding the held pointer across
#   them, with a long release so that each keeps sounding): under 15 %.
set -euo pipefail

app="${1:?path of the standalone executable}"
settings_tool="${2:?path of korvelle_settings_state}"
mode="${3:?editor or playing}"

scratch="$(mktemp -d)"
jackd_pid=""
cleanup() {
    if [[ -n "$jackd_pid" ]]; then
        kill "$jackd_pid" 2> /dev/null || true
        wait "$jackd_pid" 2> /dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home/.config/Korvelle" "$scratch/tmp"

export SCRATCH="$scratch" HOME="$scratch/home" TMPDIR="$scratch/tmp"
if [[ "$mode" == playing ]]; then
    command -v jackd > /dev/null || { echo "jackd is missing (scripts/setup.sh installs it)"; exit 1; }
    # Servers of the same user that start at the same moment (this test run
    # from several checkouts at once) can trip over each other; a server that
    # did not come up is ended and another one started under a new name.
    for attempt in 1 2 3; do
        export JACK_DEFAULT_SERVER="korvelle-idle-cpu-$$-$attempt"
        jackd --no-realtime -d dummy -r 48000 -p 512 > "$scratch/jackd.log" 2>&1 &
        jackd_pid=$!
        jack_wait --wait --timeout 20 > /dev/null 2>&1 && break
        kill "$jackd_pid" 2> /dev/null || true
        wait "$jackd_pid" 2> /dev/null || true
        jackd_pid=""
        ((attempt < 3)) || { echo "the JACK server did not start"; cat "$scratch/jackd.log"; exit 1; }
        sleep $((RANDOM % 5 + 1))
    done

    # The app's audio device: the JACK server's playback ports.
    cat > "$HOME/.config/Korvelle/Korvelle.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="48000" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
SETTINGS
fi

cat > "$scratch/run.sh" <<'INNER'
set -u
source "$CONTROL"
app="$1"
phase="$2"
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

# output_peak: the largest sample, of 32767, in a second of the app's left
# output recorded from the JACK server.
output_peak() {
    rm -f "$SCRATCH/out.wav"
    jack_rec -f "$SCRATCH/out.wav" -d 1 Korvelle:out_1 > /dev/null 2>&1 || { echo 0; return; }
    od -An -t d2 -j 44 -v "$SCRATCH/out.wav" |
        awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}

# check name percent limit: fails the case when it costs the limit or more.
failures=0
check() {
    echo "$1: $2 % of one core"
    awk -v v="$2" -v limit="$3" 'BEGIN { exit !(v < limit) }' ||
        { echo "FAIL: $1 costs $2 % of one core, not under $3 %"; failures=$((failures + 1)); }
}

# playing_share pid: the tree's share of one core over 10 s while the engine
# plays. A window over the limit is measured once more: a shared machine has
# slow stretches in which every process, the idle app's too, costs about 40 %
# more. Both windows are printed; the second decides.
playing_share() {
    local share
    share="$(share_of_core "$1" 10)"
    if ! awk -v v="$share" 'BEGIN { exit !(v < 15) }'; then
        echo "first 10 s: $share % of one core; measuring 10 s more" >&2
        share="$(share_of_core "$1" 10)"
    fi
    echo "$share"
}

# sounds name: fails the case when the app's output is silent.
sounds() {
    local peak
    peak="$(output_peak)"
    echo "$1: output peak $peak of 32767"
    ((peak > 30)) || { echo "FAIL: nothing sounds $1, so the engine is not measured"; failures=$((failures + 1)); }
}

"$app" > "$SCRATCH/app-$phase.log" 2>&1 &
pid=$!
wait_for_window "$pid" "$SCRATCH/app-$phase.log" || exit 1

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

# white_key n: the x of the middle of the n-th of the keyboard's 28 white
# keys, which span the window's width but for its margins (about 30 pixels on
# each side); key_y: a height on the white keys, below the black ones.
white_key() { echo $((X + 30 + (WIDTH - 60) * (2 * $1 + 1) / 56)); }
key_y=$((Y + HEIGHT - 65))

# hold_key n: presses the real pointer on the n-th white key and keeps it down.
hold_key() {
    xdotool mousemove "$(white_key "$1")" "$key_y"
    xdotool mousedown 1
}

case "$phase" in
    idle)
        [[ -n "${SCREENSHOT_DIR:-}" ]] && import -window root "$SCREENSHOT_DIR/idle_cpu_scope_in_view.png"
        check "idle with the oscilloscope in view" "$(share_of_core "$pid" 10)" 5
        ;;
    key)
        hold_key 11
        sleep 1
        [[ -n "${SCREENSHOT_DIR:-}" ]] && import -window root "$SCREENSHOT_DIR/idle_cpu_key_held.png"
        sounds "with a key held"
        check "with a key held, the engine playing" "$(playing_share "$pid")" 15
        ;;
    chord)
        # C, E, G and the next C, struck one after another by the held
        # pointer; each key left keeps sounding through its long release.
        hold_key 7
        for key in 9 11 14; do
            sleep 0.2
            xdotool mousemove "$(white_key "$key")" "$key_y"
        done
        sleep 1
        [[ -n "${SCREENSHOT_DIR:-}" ]] && import -window root "$SCREENSHOT_DIR/idle_cpu_chord.png"
        sounds "while a chord plays"
        check "while a chord plays" "$(playing_share "$pid")" 15
        ;;
esac
xdotool mouseup 1

quit_app "$pid" > /dev/null || failures=$((failures + 1))
((failures == 0)) || { echo "--- app output:"; cat "$SCRATCH/app-$phase.log"; }
exit $((failures > 0))
INNER

export CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/app_control.sh"
run() { xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app" "$1"; }
[[ "$mode" == playing ]] || { run idle; exit; }

status=0
run key || status=1
# The chord's notes ring on for their whole release (a long one) after the
# pointer has moved on, so that all four sound together.
settings="$HOME/.config/Korvelle/Korvelle.settings"
for oscillator in 1 2 3; do
    "$settings_tool" "$settings" "osc${oscillator}_release" 10 > /dev/null || { echo "could not set the release"; exit 1; }
done
run chord || status=1
exit "$status"
