#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, where any
# is missing. As root it runs apt-get; otherwise it prints the one command
# that would, and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 lld-14 llvm-14
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libunicorn-dev liblzma-dev
  libfuzzer-14-dev libclang-rt-14-dev valgrind python3 pkgconf
  uefitool-cli ovmf-ia32 qemu-system-x86 python3-jsonschema libcapstone-dev gdb lcov
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command="apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root: apt-get update && $command" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
$command >/dev/null
