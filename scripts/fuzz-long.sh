#!/usr/bin/env bash
# Runs every fuzzer for longer than the test suite does: 15 minutes each by
# default, or the seconds given, all at once, from the checked-in seeds and
# what earlier runs kept in build/fuzz/corpus/. Each fuzzer logs to
# build/fuzz/<name>-long.log; a crash or broken promise leaves its input in
# build/fuzz/artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-900}"
scripts/build.sh

fuzzers=(format-string parse-decimal notification flash-image pe-image)
pids=()
for fuzzer in "${fuzzers[@]}"; do
  dictionary=()
  [ -f "fuzz/$fuzzer.dict" ] && dictionary=("-dict=fuzz/$fuzzer.dict")
  mkdir -p "build/fuzz/corpus/$fuzzer" build/fuzz/artifacts
  "build/fuzz/$fuzzer-fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$fuzzer-" "${dictionary[@]}" \
    "build/fuzz/corpus/$fuzzer" "fuzz/corpus/$fuzzer" >"build/fuzz/$fuzzer-long.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/${fuzzers[$i]}-long.log" | grep -o '[0-9]*$' || true)
    echo "${fuzzers[$i]}: clean after ${runs:-?} runs"
  else
    echo "${fuzzers[$i]}: FAILED, see build/fuzz/${fuzzers[$i]}-long.log" >&2
    failed=1
  fi
done
exit "$failed"
