#!/usr/bin/env bash
# Fails, naming the files, when a C++ or JavaScript file of the tree is not formatted as
# .clang-format says (clang-format tells the languages apart by the files' extensions).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing clang-format
cd "$FOLIVANT_ROOT"
git ls-files -z '*.cpp' '*.h' '*.js' | xargs -0 -r clang-format --dry-run -Werror
