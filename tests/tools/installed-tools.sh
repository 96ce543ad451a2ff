#!/usr/bin/env bash
# The tools as a user gets them, with the build and source trees out of
# reach (a private mount namespace lays empty folders over both):
#   installed-tools.sh install BUILD SOURCE   `cmake --install` into a scratch prefix
#   installed-tools.sh package BUILD SOURCE   `cpack -G DEB`, its control fields and
#                                             contents, unpacked into a scratch root
# Each runs the installed velkor-sim on the default scenario, with --image and
# with --firmware from the installed paths, the other two programs, the man
# pages and the completion; and a velkor-sim copied away from its files,
# which still answers -V and --help and says in one line what it lacks.
# Exits 77 (skipped) where no mount namespace can be made.
set -euo pipefail

mode="$1" build="$(readlink -f "$2")" source="$(readlink -f "$3")"
code=/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$0" "$scratch/installed-tools.sh"

fail() { echo "installed-tools: $*" >&2; exit 1; }

# Runs "$@" and checks its exit code and that its stdout holds TEXT.
expect() {
  local code="$1" text="$2"
  shift 2
  local out status=0
  out="$("$@" 2>"$scratch/stderr")" || status=$?
  [ "$status" -eq "$code" ] || fail "$* exited $status, not $code: $(cat "$scratch/stderr")"
  grep -qF -- "$text" <<<"$out" || fail "$* did not print \"$text\"; it printed: ${out:0:400}"
}

# The checks, run inside the namespace with the trees hidden; $1 is the
# prefix the tools are under (PREFIX/bin, PREFIX/share).
checks() {
  local prefix="$1" share="$1/share/velkor"
  [ ! -e "$build/CMakeCache.txt" ] || fail "the build tree is still in reach"
  expect 0 "gate open: level 0xf7 recorded" "$prefix/bin/velkor-sim"
  expect 0 "VelkorHob" "$prefix/bin/velkor-sim" --image "$share/image/VelkorPei.efi" --stats "$share/scenarios/first-boot.json"
  expect 0 "Against the native run: agrees" "$prefix/bin/velkor-sim" --firmware "$code" "$share/scenarios/gate-closed.json"
  expect 0 "image $share/image/VelkorPei.ffs sha256" "$prefix/bin/velkor-sim" -V
  expect 0 "velkor-pack 0.1" "$prefix/bin/velkor-pack" -V
  expect 0 "VelkorPei" "$prefix/bin/velkor-fv" info "$share/image/VelkorPei.fv"
  for program in velkor-sim velkor-pack velkor-fv; do
    zcat "$prefix/share/man/man1/$program.1.gz" | grep -q "^\.SH OPTIONS" || fail "the man page of $program has no options"
  done
  local completed
  completed="$(PATH="$prefix/bin:$PATH" bash -c '
    source "$1/share/bash-completion/completions/velkor-fv"
    COMP_WORDS=(velkor-fv in); COMP_CWORD=1; _velkor velkor-fv; printf "%s\n" "${COMPREPLY[@]}"
    COMP_WORDS=(velkor-fv insert --ap); COMP_CWORD=2; _velkor velkor-fv; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix")"
  grep -qx info <<<"$completed" && grep -qx insert <<<"$completed" && grep -qx -- --apriori <<<"$completed" ||
    fail "the completion of velkor-fv gave: $completed"

  mkdir -p "$scratch/alone"
  cp "$prefix/bin/velkor-sim" "$scratch/alone/"
  expect 0 "velkor-sim 0.1" "$scratch/alone/velkor-sim" -V
  grep -qx "velkor-sim: error: no image to name: VelkorPei.ffs and VelkorBoard.ffs are neither in $scratch/alone nor in .*" \
    "$scratch/stderr" || fail "a lone velkor-sim -V said: $(cat "$scratch/stderr")"
  expect 0 "Usage:" "$scratch/alone/velkor-sim" --help
  expect 1 "" "$scratch/alone/velkor-sim" --firmware "$code"
  [ "$(wc -l <"$scratch/stderr")" -eq 1 ] && grep -q "^velkor-sim: error: --firmware: VelkorPei.ffs and VelkorBoard.ffs" "$scratch/stderr" ||
    fail "a lone velkor-sim --firmware said: $(cat "$scratch/stderr")"
}

# Runs the checks with tmpfs over the build and source trees, from a copy
# of this script, which lies in the source tree.
hidden_checks() {
  local prefix="$1" namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
  "${namespace[@]}" true 2>/dev/null || { echo "installed-tools: no mount namespace can be made here; skipped" >&2; exit 77; }
  "${namespace[@]}" bash -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"' _ \
    "$build" "$source" "$scratch/installed-tools.sh" checks "$build" "$source" "$prefix"
}

case "$mode" in
  install)
    cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" || fail "cmake --install failed: $(tail -3 "$scratch/install.log")"
    hidden_checks "$scratch/prefix"
    ;;
  package)
    (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >"$scratch/cpack.log") ||
      fail "cpack failed: $(tail -3 "$scratch/cpack.log")"
    deb="$(ls "$scratch"/deb/velkor_*_amd64.deb)"
    depends="$(dpkg-deb -f "$deb" Depends)" recommends="$(dpkg-deb -f "$deb" Recommends)"
    for library in libunicorn2 libcapstone4 liblzma5 libstdc++6; do
      grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    [ "$recommends" = "qemu-system-x86, ovmf-ia32" ] || fail "Recommends is \"$recommends\""
    contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }')"
    for file in ./usr/bin/velkor-sim ./usr/bin/velkor-pack ./usr/bin/velkor-fv ./usr/share/velkor/image/VelkorPei.efi \
                ./usr/share/velkor/image/VelkorPei.ffs ./usr/share/velkor/image/VelkorPeiTe.ffs ./usr/share/velkor/image/VelkorPei.inf \
                ./usr/share/velkor/image/VelkorPeiRule.fdf.inc ./usr/share/velkor/image/noopt/VelkorPei.debug \
                ./usr/share/velkor/board/VelkorBoard.ffs ./usr/share/velkor/scenarios/gate-closed.json \
                ./usr/share/velkor/schema/report.schema.json ./usr/share/man/man1/velkor-sim.1.gz \
                ./usr/share/bash-completion/completions/velkor-sim; do
      grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
    done
    ! grep -q -e "$build" -e "$source" <<<"$contents" || fail "the package holds a path of the build"
    dpkg-deb -x "$deb" "$scratch/root"
    hidden_checks "$scratch/root/usr"
    ;;
  checks)
    checks "$4"
    ;;
  *) fail "the mode is install or package, not '$mode'" ;;
esac
