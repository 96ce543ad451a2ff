#!/usr/bin/env bash
# Builds the project and runs every test: the suite, the short fuzz runs
# and valgrind on the CLI, then the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
scripts/test-sanitized.sh
