#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree is not formatted as .clang-format says.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing clang-format
cd "$FOLIVANT_ROOT"
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
