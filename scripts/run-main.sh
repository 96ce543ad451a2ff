#!/usr/bin/env bash
# The main job: builds the project and runs velkor-sim on its built-in
# default scenario.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build/velkor-sim "$@"
