#!/usr/bin/env bash
# Builds the program and starts it. Without a display it runs under Xvfb, saves a screenshot of
# the window to build/capture.png after a few seconds, and stops.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
"$racine/scripts/installer_dependances.sh"

cmake -S "$racine" -B "$racine/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$racine/build" --target velmar

programme="$racine/build/host/velmar"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$programme"
fi

echo "No display: running under Xvfb; the screenshot goes to build/capture.png"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$1" & pid=$!
    sleep 6
    import -window root "$2"
    kill $pid; wait $pid 2>/dev/null || true
' _ "$programme" "$racine/build/capture.png"
echo "Screenshot saved: $racine/build/capture.png"
