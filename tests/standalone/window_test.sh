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

# The window named Korvelle and its own children, as "id geometry" lines
# (geometry as xwininfo gives it: WxH+x+y within the parent, then the place
# on the screen).
window_line() { xwininfo -root -tree | grep -m 1 '"Korvelle": ("Korvelle"'; }
window_id() { window_line | awk '{ print $1 }'; }
screen_place() { # id: x y of the window on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}
# The page's native window: the one child of the app's window as large as a page.
page_window_geometry() {
    xwininfo -id "$(window_id)" -children | awk '/^ +0x/ && match($0, /[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+/) {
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

# A pixel of the screen as #rrggbb.
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }

# Whether a JUCE pop-up menu is shown: the menu is a window of its own,
# drawn over the page just below the Options button.
menu_pixel_x=0 menu_pixel_y=0 page_colour=""
menu_shown() { [[ "$(pixel "$menu_pixel_x" "$menu_pixel_y")" != "$page_colour" ]]; }
wait_menu() { # shown|closed
    for _ in $(seq 1 20); do
        if [[ "$1" == shown ]]; then menu_shown && return 0; else menu_shown || return 0; fi
        sleep 0.1
    done
    return 1
}

click_at() { xdotool mousemove --sync "$1" "$2" sleep 0.1 click 1 sleep 0.2; }

for start in $(seq 1 "$starts"); do
    "$app" > "$SCRATCH/app.log" 2>&1 &
    pid=$!
    wait_for_window "$pid" "$SCRATCH/app.log" || exit 1
    expect_page_below_title_bar "start"

    read -r wx wy < <(screen_place "$(window_id)")
    options=($((wx + 30)) $((wy + 13)))
    page_spot=($((wx + 560)) $((wy + 27 + 40))) # the header's empty middle
    menu_pixel_x=$((wx + 40)) menu_pixel_y=$((wy + 27 + 20))

    case $((start % 3)) in
    1) # Closing the menu with a click on the page and with Escape, after the page had the focus.
        click_at "${page_spot[@]}"
        page_colour="$(pixel "$menu_pixel_x" "$menu_pixel_y")"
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
    2) # "Reset to default state", the menu's last item, chosen with the keys.
        for reset in 1 2; do
            click_at "${options[@]}"
            sleep 0.5
            xdotool key Up sleep 0.2 key Return
            sleep 0.5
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
