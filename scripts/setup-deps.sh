#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, where any
# is missing. As root it runs apt-get, saying on stderr what apt is doing
# and keeping apt's output in a log; otherwise it prints the one command
# that would, and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 lld-14 llvm-14
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libunicorn-dev liblzma-dev libssl-dev
  libfuzzer-14-dev libclang-rt-14-dev valgrind python3 pkgconf
  uefitool-cli ovmf-ia32 qemu-system-x86 python3-jsonschema libcapstone-dev gdb lcov
  # The man pages are made from the programs' --help; jq reads the README's --json examples.
  help2man jq
  # The EDK2 platform build of scripts/edk2-platform.sh: apt-get source
  # unpacks with dpkg-dev, BaseTools need uuid-dev, the platform nasm and iasl.
  dpkg-dev xz-utils uuid-dev nasm acpica-tools gcc make
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
logs="${TMPDIR:-/tmp}"
progress="$(dirname "$0")/progress-line.sh"
apt=(apt-get -o DPkg::Lock::Timeout=600)

# Runs apt-get with the arguments after NAME and SHOWN: its output in a
# log, and its latest line matching SHOWN on stderr.
run_apt() {
  local name="$1" shown="$2"
  shift 2
  local log="$logs/velkor-apt-$name.log"
  if ! "${apt[@]}" "$@" 2>&1 | "$progress" "$log" "setup-deps: apt-get $name" "$shown"; then
    tail -n 20 "$log" >&2
    echo "setup-deps: apt-get $name failed; its output is in $log" >&2
    exit 1
  fi
}

echo "setup-deps: installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
run_apt update '^(Get|Hit):' update
run_apt install '^(Get:|Unpacking|Setting up)' install -y --no-install-recommends "${missing[@]}"
echo "setup-deps: installed in ${SECONDS} s" >&2
