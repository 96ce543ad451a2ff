#!/usr/bin/env bash
# Configures and builds: everything (host programs, tests and the firmware
# image), or only the targets given.
# scripts/build.sh [-B <dir>] [-D<cmake variable>=<value>]... [<target>]...
# The tree is build/ unless -B names another. The build's output goes to
# build.log in the tree, with one progress line on stderr; when the build
# fails, the log's last lines and its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=build
definitions=()
names=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -B) build="$2"; shift ;;
    -D*) definitions+=("$1") ;;
    *) names+=("$1"); targets+=(--target "$1") ;;
  esac
  shift
done
mkdir -p "$build"
log="$build/build.log"
what="everything"
[ ${#names[@]} -eq 0 ] || what="${names[*]}"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_BUILD_JOBS="$(nproc)" "${definitions[@]}" &&
       cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"; } 2>&1 |
     scripts/progress-line.sh "$log" "building $what in $build/" '^\[[0-9]+/[0-9]+\]'; then
  tail -n 20 "$log" >&2
  echo "the build failed; its whole output is in $log" >&2
  exit 1
fi
