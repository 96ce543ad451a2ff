#!/usr/bin/env bash
# scripts/edk2-platform.sh without a reachable archive, in a scratch cache
# (the shared one is not touched): one line of ours and exit 1 where no
# platform was built before; the platform built before where there is one.
# The only source apt is given is a closed port on this machine.
set -euo pipefail
script="$(readlink -f "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "edk2-offline: $*" >&2; exit 1; }

mkdir -p "$scratch/sources"
echo "deb http://127.0.0.1:9/debian bookworm main" >"$scratch/sources/closed.list"
printf 'Dir::Etc::sourcelist "/dev/null";\nDir::Etc::sourceparts "%s/sources";\nAcquire::Retries "0";\n' "$scratch" >"$scratch/apt.conf"
export APT_CONFIG="$scratch/apt.conf"

status=0
"$script" platform "$scratch/cache" "$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "exit $status without a platform, not 1"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "more than one line: $(cat "$scratch/err")"
grep -q "^edk2-platform: cannot reach Debian's archive to fetch the edk2 source package (about 27 MB" "$scratch/err" ||
  fail "the line was: $(cat "$scratch/err")"

built="$scratch/cache/edk2-2022.11-0000000000000000"
mkdir -p "$built/stock"
echo code >"$built/stock/OVMF_CODE.fd"
echo vars >"$built/stock/OVMF_VARS.fd"
touch "$built/complete"
"$script" platform "$scratch/cache" "$scratch/out" 2>"$scratch/err" || fail "offline with a platform built before: $(cat "$scratch/err")"
[ "$(cat "$scratch/out/OVMF_CODE.fd")" = code ] || fail "the platform built before did not serve"
grep -q "^edk2-platform: offline; the platform built earlier serves: $built$" "$scratch/err" || fail "it said: $(cat "$scratch/err")"
