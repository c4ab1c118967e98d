#!/usr/bin/env bash
# Installs what is missing, builds Folivant and runs every test. Window tests run on Qt's
# offscreen platform, and those that need real windows on a virtual X server (xvfb-run), so no
# display is needed; the print tests read their PDFs back with poppler-utils' pdftotext.
# FOLIVANT_CORPUS_DIR names the folder of real documents for the corpus tests
# (empty turns them off; unset, the build keeps the folder it has).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}" python3 xvfb xauth xdotool \
    openbox x11-utils poppler-utils dbus-daemon
settings=(-DFOLIVANT_BUILD_TESTS=ON)
if [ -n "${FOLIVANT_CORPUS_DIR+set}" ]; then
    settings+=(-DFOLIVANT_CORPUS_DIR="$FOLIVANT_CORPUS_DIR")
fi
build_folivant "${settings[@]}"
sandbox_off_if_root
ctest --test-dir "$FOLIVANT_BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
