#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests) and starts it. Without a display,
# starts it on a virtual one, saves a screenshot of the window into the build folder and ends.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    install_missing "${BUILD_PACKAGES[@]}" xvfb xauth scrot xdotool
else
    install_missing "${BUILD_PACKAGES[@]}"
fi
build_viewer
sandbox_off_if_root
program="$FOLIVANT_BUILD_DIR/bin/folivant"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

screenshot="$FOLIVANT_BUILD_DIR/folivant-screenshot.png"
log="$FOLIVANT_BUILD_DIR/folivant-run.log"
echo "No display found: starting Folivant on a virtual display (xvfb-run)."
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" >"$3" 2>&1 & viewer=$!
    sleep "${FOLIVANT_SCREENSHOT_DELAY:-8}"
    if ! kill -0 "$viewer" 2>/dev/null; then
        wait "$viewer"; echo "Folivant ended before its window could be seen; see $3" >&2; exit 1
    fi
    # The window alone, not the whole virtual screen around it.
    window="$(xdotool search --onlyvisible --name "^Folivant\$" | head -n 1)"
    if [ -z "$window" ]; then
        kill "$viewer"; echo "Folivant showed no window; see $3" >&2; exit 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    scrot --overwrite --autoselect "$X,$Y,$WIDTH,$HEIGHT" "$2"
    kill "$viewer"; wait "$viewer" 2>/dev/null || true
' folivant "$program" "$screenshot" "$log"
echo "Screenshot of the window: $screenshot (the viewer's output: $log)"
