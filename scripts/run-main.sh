#!/usr/bin/env bash
# The main job: builds velkor-sim, and only what it needs, then runs it on
# its built-in default scenario (or with the arguments given). Only the
# report goes to stdout; the build says how far it is on stderr and keeps
# its output in build/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh velkor-sim
exec build/velkor-sim "$@"
