#!/usr/bin/env bash
# The standalone app's window as a user meets it on a virtual display, with no
# window manager and under openbox, with real pointer and key events:
# - on every start, and after each "Reset to default state" from the Options
#   menu, the page's native window lies where the editor is, below the title
#   bar (+1+27 in the window), not over it at the window's corner;
# - the Options menu closes on a click on the page and on Escape, also when
#   the page had the keyboard focus before the menu opened.
# Usage: window_test.sh <app> [starts per window manager setting]
set -euo pipefail

app="${1:?path of the standalone executable}"
starts="${2:-5}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cat > "$scratch/run.sh" <<'INNER'
set -u
source "$CONTROL"
app="$1" starts="$2" wm="$3"
failures=0
fail() { echo "FAIL ($wm, start $start): $*"; failures=$((failures + 1)); }

if [[ "$wm" == openbox ]]; then
    openbox --sm-disable > "$SCRATCH/openbox.log" 2>&1 &
    for _ in $(seq 1 40); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
        sleep 0.25
    done
fi

# The app's own window named Korvelle. The web view's helper process, started
# from the same program, has windows of that name too: the page's, inside the
# app's window, and GTK's unmapped 10x10 leader on the root, which xwininfo
# often lists before the app's window. So the one whose process is the app.
window_id() {
    local w
    for w in $(xwininfo -root -tree | awk '/"Korvelle": \("Korvelle"/ { print $1 }'); do
        [[ "$(xprop -id "$w" _NET_WM_PID 2> /dev/null)" == *" = $pid" ]] && { echo "$w"; return 0; }
    done
    return 1
}
screen_place() { # id: x y of the window on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}
# The page's native window: the one child of the app's window as large as a page.
page_window_geometry() {
    local window
    window="$(window_id)" || return 1
    xwininfo -id "$window" -children | awk '/^ +0x/ && match($0, /[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+/) {
        g = substr($0, RSTART, RLENGTH); split(g, s, /[x+]/); if (s[1] >= 600 && s[2] >= 400) { print g; exit } }'
}

# Waits until the page's window exists and has had time to be placed and
# painted; prints where it is.
settled_page_geometry() {
    local geometry=""
    for _ in $(seq 1 120); do
        geometry="$(page_window_geometry 2> /dev/null)"
        [[ -n "$geometry" ]] && break
        sleep 0.25
    done
    sleep 2.5
    page_window_geometry
}

expect_page_below_title_bar() { # what
    local geometry
    geometry="$(settled_page_geometry)"
    [[ "$geometry" =~ \+1\+27$ ]] || fail "$1: the page's window is at ${geometry:-nowhere}, not below the title bar (+1+27)"
}

# Whether a JUCE pop-up menu is shown: the menu is a window of its own on the
# root, named "menu", mapped while it is open. (Its pixels tell nothing sure:
# the page under it may not have painted yet when the menu opens.)
menu_window() {
    local w
    for w in $(xwininfo -root -children | awk '/^ +0x[0-9a-f]+ "menu": \(/ { print $1 }'); do
        xwininfo -id "$w" 2> /dev/null | grep -q 'Map State: IsViewable' && { echo "$w"; return 0; }
    done
    return 1
}
menu_shown() { menu_window > /dev/null; }
# x y of a spot in the open menu's last item, 10 pixels above its bottom edge.
menu_last_item() {
    xwininfo -id "$(menu_window)" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Height:/ { h = $2 } END { print x + 40, y + h - 10 }'
}
# Waits up to 10 s (or the given tenths of a second): a loaded machine is
# slow to open the menu, and a reset starts a new web view, which holds up
# the app, before the menu's window goes from the screen.
wait_menu() { # shown|closed [tenths]
    for _ in $(seq 1 "${2:-100}"); do
        if [[ "$1" == shown ]]; then menu_shown && return 0; else menu_shown || return 0; fi
        sleep 0.1
    done
    return 1
}

# A press held as long as a hand holds one (xdotool's own click lets go at
# once, quicker than the app looks at the buttons on a loaded machine).
# xdotool's mousemove --sync waits 15 s for a move that never comes when the
# pointer is already there.
click_at() {
    [[ "$(xdotool getmouselocation)" == "x:$1 y:$2 "* ]] || xdotool mousemove --sync "$1" "$2"
    xdotool sleep 0.1 mousedown 1 sleep 0.15 mouseup 1 sleep 0.2
}

for start in $(seq 1 "$starts"); do
    "$app" > "$SCRATCH/app.log" 2>&1 &
    pid=$!
    wait_for_window "$pid" "$SCRATCH/app.log" || exit 1
    expect_page_below_title_bar "start"

    read -r wx wy < <(screen_place "$(window_id)")
    options=($((wx + 30)) $((wy + 13)))
    page_spot=($((wx + 560)) $((wy + 27 + 40))) # the header's empty middle

    case $((start % 3)) in
    1) # Closing the menu with a click on the page and with Escape, after the page had the focus.
        click_at "${page_spot[@]}"
        click_at "${options[@]}"
        if ! wait_menu shown; then fail "the Options menu did not open"; else
            click_at "${page_spot[@]}"
            wait_menu closed || { fail "a click on the page left the Options menu open"; xdotool key Escape; }
        fi
        click_at "${page_spot[@]}"
        click_at "${options[@]}"
        if ! wait_menu shown; then fail "the Options menu did not open"; else
            xdotool key Escape
            wait_menu closed || fail "Escape left the Options menu open"
        fi ;;
    2) # "Reset to default state", the menu's last item.
        for reset in 1 2; do
            click_at "${options[@]}"
            wait_menu shown || { fail "the Options menu did not open"; continue; }
            click_at $(menu_last_item)
            wait_menu closed 300 || fail "the Options menu stayed open after its choice"
            expect_page_below_title_bar "reset $reset"
        done ;;
    esac

    quit_app "$pid" > /dev/null || fail "the app did not quit cleanly"
done
exit "$failures"
INNER

export SCRATCH="$scratch" HOME="$scratch/home" TMPDIR="$scratch/tmp"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$TMPDIR"
export CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/app_control.sh"

status=0
for wm in none openbox; do
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app" "$starts" "$wm" || status=1
done
exit "$status"
