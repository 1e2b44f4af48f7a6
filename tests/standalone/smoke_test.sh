#!/usr/bin/env bash
# Starts the standalone app on a virtual display, waits for its window and
# asks it to quit once (SIGINT, which JUCE turns into a clean quit) while its
# web view is starting. There is no audio device on the test machines: the
# app has to cope with that.
set -euo pipefail

app="${1:?path of the standalone executable}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp"

cat > "$scratch/run.sh" <<'INNER'
set -u
source "$CONTROL"
app="$1"
"$app" > "$SCRATCH/app.log" 2>&1 &
pid=$!
wait_for_window "$pid" "$SCRATCH/app.log" || exit 1
echo "window shown"
if [[ -n "${SCREENSHOT:-}" ]]; then
    sleep 3 # let the page paint
    import -window root "$SCREENSHOT"
fi
# Without a screenshot the request comes as soon as the web view's helper
# process exists, while the app still waits for it to start: one request has
# to be enough then as well.
for _ in $(seq 1 120); do
    [[ -n "$(helper_of "$pid")" ]] && break
    sleep 0.25
done
quit_app "$pid"
INNER

export SCRATCH="$scratch" HOME="$scratch/home" TMPDIR="$scratch/tmp"
export CONTROL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/app_control.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app"
