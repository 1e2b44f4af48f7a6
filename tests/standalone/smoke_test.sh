#!/usr/bin/env bash
# Starts the standalone app on a virtual display, waits for its window and
# asks it to quit (SIGINT, which JUCE turns into a clean quit). There is no
# audio device on the test machines: the app has to cope with that.
set -euo pipefail

app="${1:?path of the standalone executable}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp"

cat > "$scratch/run.sh" <<'INNER'
set -u
app="$1"
"$app" > "$SCRATCH/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 120); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Korvelle"'; then
        break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the app exited before it showed a window"; cat "$SCRATCH/app.log"; exit 1
    fi
    sleep 0.5
done
if ! xwininfo -root -tree 2>/dev/null | grep -q '"Korvelle"'; then
    echo "no window named Korvelle appeared"; kill -9 "$pid"; cat "$SCRATCH/app.log"; exit 1
fi
echo "window shown"
${SCREENSHOT:+import -window root "$SCREENSHOT"}
kill -INT "$pid"
for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit when asked"; kill -9 "$pid"; exit 1
fi
wait "$pid"; status=$?
echo "exit status $status"
exit "$status"
INNER

export SCRATCH="$scratch" HOME="$scratch/home" TMPDIR="$scratch/tmp"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/run.sh" "$app"
