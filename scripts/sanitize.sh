#!/usr/bin/env bash
# Builds the core and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan (or $FOLIVANT_ASAN_BUILD_DIR) and runs them: the core, stylesheet and hostile
# document tests. The window tests run in the normal build (scripts/test.sh).
FOLIVANT_BUILD_DIR="${FOLIVANT_ASAN_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-asan}"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}"
build_folivant -DFOLIVANT_SANITIZE=ON -DFOLIVANT_CORE_ONLY=ON
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$FOLIVANT_BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
