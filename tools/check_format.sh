#!/usr/bin/env bash
# Checks that every C and C++ source in the repository is formatted as .clang-format says;
# lists the files and lines that are not. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror
echo "formatting: all sources as .clang-format says"
