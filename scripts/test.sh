#!/usr/bin/env bash
# Installs what is missing, builds Folivant and runs every test. Window tests run on Qt's
# offscreen platform, and those that need real windows on a virtual X server (xvfb-run), so no
# display is needed.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${BUILD_PACKAGES[@]}" python3 xvfb xauth xdotool openbox x11-utils
build_folivant
sandbox_off_if_root
ctest --test-dir "$FOLIVANT_BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
