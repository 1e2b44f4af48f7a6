# Sourced by the standalone tests' scripts that run on the virtual display:
# waiting for the app's window, finding its web view helper and asking the
# app to quit as Ctrl+C does.

# wait_for_window pid log [ready-command...]: waits until a window named
# Korvelle is shown (and the optional command succeeds); fails when the app
# exits first or nothing appears within a minute.
wait_for_window() {
    local pid="$1" log="$2"
    shift 2
    for _ in $(seq 1 120); do
        if xwininfo -root -tree 2>/dev/null | grep -q '"Korvelle"' && { (($# == 0)) || "$@"; }; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the app exited before it showed a window"; cat "$log"; return 1
        fi
        sleep 0.5
    done
    echo "no window named Korvelle appeared"; kill -9 "$pid"; cat "$log"; return 1
}

# helper_of pid: the pid of the app's web view helper process, if there is one.
helper_of() { pgrep -P "$1" -f -- --juce-gtkwebkitfork-child | head -n 1; }

# quit_app pid: sends one SIGINT, which JUCE turns into a clean quit, and
# returns the app's exit status; fails when the app does not quit within a
# minute (quitting waits for a web view that is still starting).
quit_app() {
    local pid="$1"
    kill -INT "$pid"
    for _ in $(seq 1 120); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the app did not quit when asked"; kill -9 "$pid"; return 1
    fi
    local status=0
    wait "$pid" || status=$?
    echo "exit status $status"
    return "$status"
}
