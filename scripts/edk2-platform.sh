#!/usr/bin/env bash
# The EDK2 platform that the integration tests put the module into:
# Debian's edk2 source package, unpacked with Debian's patches, its
# BaseTools and OvmfPkgIa32 DEBUG with the flash size of Debian's 4 MB
# IA32 OVMF, without the DXE drivers that no boot of the tests reaches.
#
#   edk2-platform.sh platform CACHE OUT
#     Makes sure that CACHE holds the platform built from the source package
#     that apt offers today, building it when its inputs changed, then
#     points OUT/platform at it and copies the stock OVMF_CODE.fd and
#     OVMF_VARS.fd into OUT.
#   edk2-platform.sh integrate OUT FORM MODULE_DIR BOARD_DIR DEST
#     Takes the steps of the README's "Putting the module into a platform"
#     in OUT/platform's tree, with the module's files from MODULE_DIR (the
#     rule of FORM, pe32 or te) and the companion board PEIM's from
#     BOARD_DIR, builds the platform and copies the flash images, the FFS
#     files the build made of the two PEIMs and the build's log into DEST.
#
# A platform is kept in CACHE under a key of its inputs (the source
# package's .dsc, the commands and flags that build it, the compiler,
# assembler and Python versions), so
# that every build tree of a checkout, the sanitized one too, shares one
# build of it; an integration is kept there under a key of its files.
# Source packages come through apt alone, with a deb-src entry for each deb
# entry of the machine's own configuration, in apt state of the cache's
# own: the machine's sources and lists stay untouched.
set -euo pipefail

script="$(readlink -f "$0")"
python=/usr/bin/python3
toolchain=GCC5
platform_dsc=OvmfPkg/OvmfPkgIa32.dsc
platform_fdf=OvmfPkg/OvmfPkgIa32.fdf
build_dir=Build/OvmfIa32/DEBUG_$toolchain
# The boots in this platform end in PEI: the board PEIM ends the machine,
# and a boot that reaches BDS fails. So the flags keep Debian's flash size
# and leave out, of the DSC's own options, DXE drivers that no boot gets
# to; none of them changes the PEI volume.
#   FD_SIZE_4MB                 the flash size of Debian's 4 MB image.
#   BUILD_SHELL=FALSE           no shell, which with one of Debian's patches
#                               needs secure boot to build.
#   NETWORK_ISCSI_ENABLE=FALSE  no iSCSI driver, the one network driver that
#                               links OpenSSL (for MD5).
#   NETWORK_SNP_ENABLE=FALSE, NETWORK_VLAN_ENABLE=FALSE
#                               two network drivers fewer. The network
#                               stack cannot go whole: the DSC sets network
#                               PCDs that NETWORK_ENABLE=FALSE leaves
#                               undeclared, and the build stops.
# Secure boot stays at the DSC's FALSE: with the shell and iSCSI gone no
# module links OpenSSL, which made a third of the build's objects. TPM, SMM
# and the CSM are off in the DSC already.
flags=(-DFD_SIZE_4MB -DBUILD_SHELL=FALSE -DNETWORK_ISCSI_ENABLE=FALSE -DNETWORK_SNP_ENABLE=FALSE -DNETWORK_VLAN_ENABLE=FALSE)

fail() { echo "edk2-platform: $*" >&2; exit 1; }

# The machine's deb entries as deb-src entries, one file each: one-line
# entries keep their options and URIs, deb822 stanzas get their Types.
derive_sources() {
  local into="$1" list parts
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  rm -rf "$into" && mkdir -p "$into"
  local n=0 file
  for file in "$list" "$parts"*.list "$parts"*.sources; do
    [ -f "$file" ] || continue
    n=$((n + 1))
    case "$file" in
      *.sources) awk '/^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) print "Types: deb-src"; else print; next } { print }' \
                   "$file" >"$into/$n.sources" ;;
      *) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$into/$n.list" ;;
    esac
  done
  grep -rqs -e '^deb-src ' -e '^Types: deb-src' "$into" || fail "the machine's apt configuration has no deb entry to derive a deb-src entry from"
}

# apt-get with the derived sources and lists and caches under $apt.
private_apt() {
  apt-get -q -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt/sources.list.d" \
    -o Dir::State::lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::Cache::pkgcache= \
    -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root "$@"
}

# Whether the last update reached no archive at all.
offline() {
  grep -qE '^(Err:|W: Failed to fetch)|Temporary failure resolving|Could not (resolve|connect)' "$apt/update.log" &&
    ! grep -qE '^(Get|Hit):' "$apt/update.log"
}

# "VERSION SHA256" of the edk2 source package's .dsc as apt offers it now;
# exits 2, saying nothing, when no archive can be reached.
current_source() {
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  derive_sources "$apt/sources.list.d"
  private_apt update >"$apt/update.log" 2>&1 || true
  local line
  line="$(private_apt source --print-uris edk2 2>>"$apt/update.log" | grep "\.dsc' " | head -n 1)" || {
    offline && exit 2
    fail "apt offers no edk2 source package (see $apt/update.log)"
  }
  local name hash
  name="$(awk '{ print $2 }' <<<"$line")"
  hash="$(awk '{ print $4 }' <<<"$line")"
  name="${name#edk2_}"
  echo "${name%.dsc} ${hash#SHA256:}"
}

tool_versions() {
  local tool
  for tool in gcc g++ make nasm iasl "$python" dpkg-source; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
  done
  gcc -dumpfullversion -dumpversion
  nasm -v
  iasl -v 2>&1 | grep -i version | head -n 1
  "$python" --version
}


edk2_env() {
  unset WORKSPACE EDK_TOOLS_PATH CONF_PATH PACKAGES_PATH
  export PYTHON_COMMAND="$python" PYTHON3_ENABLE=TRUE
  # edksetup.sh reads variables it may not find set.
  set +u
  # shellcheck disable=SC1091
  . ./edksetup.sh >/dev/null
  set -u
}

# Runs a command in a subshell of its own with its output into LOG, and
# fails with MESSAGE when it fails. The subshell runs in the background so
# that set -e holds inside it: on the left of || it would not.
checked() {
  local log="$1" message="$2"
  shift 2
  ("$@") >"$log" 2>&1 &
  wait $! || fail "$message"
}

# BaseTools' C programs (their Python needs no build; their self-tests
# are not run) and the platform, with their times.
build_tree() {
  local jobs start
  jobs="$(nproc)"
  cd "$entry/tree"
  edk2_env
  start=$SECONDS
  make -C BaseTools/Source/C -j"$jobs" >"$entry/basetools.log" 2>&1
  echo "BaseTools: $((SECONDS - start)) s"
  start=$SECONDS
  build -n "$jobs" -a IA32 -t "$toolchain" -p "$platform_dsc" -b DEBUG "${flags[@]}" >"$entry/build.log" 2>&1
  echo "OvmfPkgIa32 DEBUG (${flags[*]}): $((SECONDS - start)) s"
}

# Builds the platform in $entry/tree, where it stays: the build's files
# name their absolute paths.
build_platform() {
  local version="$1"
  rm -rf "$entry" && mkdir -p "$entry/src"
  (cd "$entry/src" && private_apt source "edk2=$version" >"$entry/fetch.log" 2>&1) ||
    fail "cannot fetch edk2 $version (see $entry/fetch.log)"
  mv "$entry/src/edk2-"*/ "$entry/tree"
  rm -rf "$entry/src"
  checked "$entry/times.log" "the platform build failed (see $entry/basetools.log and $entry/build.log)" build_tree
  mkdir -p "$entry/stock" "$entry/pristine"
  cp "$entry/tree/$build_dir/FV/OVMF_CODE.fd" "$entry/tree/$build_dir/FV/OVMF_VARS.fd" "$entry/stock/"
  cp "$entry/tree/$platform_dsc" "$entry/tree/$platform_fdf" "$entry/pristine/"
  touch "$entry/complete"
}

platform() {
  local cache="$1" out="$2"
  mkdir -p "$cache" "$out"
  cache="$(readlink -f "$cache")"
  apt="$cache/apt"
  exec 9>"$cache/lock"
  flock 9
  local offered versions version dsc key status=0
  offered="$(current_source)" || status=$?
  if [ "$status" -eq 2 ]; then
    # Offline: a platform built earlier serves; without one, one line of
    # ours says what the build needs rather than apt's own words.
    entry="$(find "$cache" -mindepth 2 -maxdepth 2 -path "$cache/edk2-*/complete" -printf '%h\n' | head -n 1)"
    [ -n "$entry" ] || fail "cannot reach Debian's archive to fetch the edk2 source package (about 27 MB, once, into $cache) that the EDK2 platform tests build; connect and build again (apt's own words: $apt/update.log)"
    echo "edk2-platform: offline; the platform built earlier serves: $entry" >&2
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
  if [ "$status" -eq 0 ]; then
    read -r version dsc <<<"$offered"
    versions="$(tool_versions)"
    key="$( (echo "$dsc ${flags[*]} $toolchain"; declare -f build_platform build_tree edk2_env private_apt; echo "$versions") |
      sha256sum | cut -c1-16)"
    entry="$cache/edk2-$version-$key"
  fi
  if [ ! -f "$entry/complete" ]; then
    echo "edk2-platform: building edk2 $version into $entry" >&2
    build_platform "$version"
    cat "$entry/times.log" >&2
    # A platform whose inputs changed is not used again.
    find "$cache" -mindepth 1 -maxdepth 1 -name 'edk2-*' ! -path "$entry" -exec rm -rf {} +
  fi
  flock -u 9
  ln -sfn "$entry" "$out/platform"
  cp "$entry/stock/OVMF_CODE.fd" "$entry/stock/OVMF_VARS.fd" "$out/"
}

# The README's steps, in the tree: the INF folders copied, the DSC and the
# FDF edited as documented, the platform built.
apply_steps() {
  local form="$1" module="$2" board="$3" rule
  rule=VelkorPeiRule.fdf.inc
  [ "$form" = te ] && rule=VelkorPeiTeRule.fdf.inc
  cd "$entry/tree"
  cp "$entry/pristine/$(basename "$platform_dsc")" "$platform_dsc"
  cp "$entry/pristine/$(basename "$platform_fdf")" "$platform_fdf"
  rm -rf Velkor VelkorBoard
  mkdir Velkor VelkorBoard
  cp "$module/VelkorPei.inf" "$module/VelkorPei.efi" "$module/VelkorPei.depex" "$module/$rule" Velkor/
  cp "$board/VelkorBoard.inf" "$board/VelkorBoard.efi" "$board/VelkorBoard.depex" VelkorBoard/
  printf '\n[Components.IA32]\n  Velkor/VelkorPei.inf\n  VelkorBoard/VelkorBoard.inf\n' >>"$platform_dsc"
  awk '
    /^\[/ && peifv { print "INF Velkor/VelkorPei.inf"; print "INF VelkorBoard/VelkorBoard.inf"; print ""; peifv = 0 }
    /^\[FV\.PEIFV\]/ { peifv = 1 }
    { print }
  ' "$entry/pristine/$(basename "$platform_fdf")" >"$platform_fdf"
  grep -q '^INF Velkor/VelkorPei.inf' "$platform_fdf" || fail "$platform_fdf has no [FV.PEIFV] section followed by another"
  printf '\n!include Velkor/%s\n' "$rule" >>"$platform_fdf"
  edk2_env
  build -n "$(nproc)" -a IA32 -t "$toolchain" -p "$platform_dsc" -b DEBUG "${flags[@]}"
}

integrate() {
  local out="$1" form="$2" module="$3" board="$4" dest="$5"
  case "$form" in pe32 | te) ;; *) fail "the form is pe32 or te, not '$form'" ;; esac
  entry="$(readlink -f "$out/platform")"
  [ -f "$entry/complete" ] || fail "$out/platform is not a built platform; run: $0 platform CACHE $out"
  module="$(readlink -f "$module")"
  board="$(readlink -f "$board")"
  local key result
  key="$( (echo "$form"; sha256sum <"$script"
    cd "$module" && sha256sum VelkorPei.inf VelkorPei.efi VelkorPei.depex VelkorPeiRule.fdf.inc VelkorPeiTeRule.fdf.inc
    cd "$board" && sha256sum VelkorBoard.inf VelkorBoard.efi VelkorBoard.depex) | sha256sum | cut -c1-16)"
  result="$entry/integrated/$form-$key"
  exec 9>"$entry/lock"
  flock 9
  if [ ! -f "$result/complete" ]; then
    rm -rf "$result" && mkdir -p "$result"
    local start=$SECONDS
    checked "$result/build.log" "the platform build with the module failed (see $result/build.log)" \
      apply_steps "$form" "$module" "$board"
    echo "the platform with the module ($form): $((SECONDS - start)) s" >"$result/times.log"
    local ffs="$entry/tree/$build_dir/FV/Ffs"
    cp "$entry/tree/$build_dir/FV/OVMF_CODE.fd" "$entry/tree/$build_dir/FV/OVMF_VARS.fd" "$result/"
    cp "$ffs/"*VelkorPei/*.ffs "$result/VelkorPei.ffs"
    cp "$ffs/"*VelkorBoard/*.ffs "$result/VelkorBoard.ffs"
    touch "$result/complete"
    # Only the newest files of each form are kept.
    find "$entry/integrated" -mindepth 1 -maxdepth 1 -name "$form-*" ! -path "$result" -exec rm -rf {} +
  fi
  flock -u 9
  rm -rf "$dest" && mkdir -p "$dest"
  cp "$result/OVMF_CODE.fd" "$result/OVMF_VARS.fd" "$result/VelkorPei.ffs" "$result/VelkorBoard.ffs" \
    "$result/build.log" "$dest/"
  cat "$result/times.log"
  echo "VelkorPei.ffs as the platform build made it: $(stat -c %s "$dest/VelkorPei.ffs") bytes"
}

case "${1:-}" in
  platform) [ $# -eq 3 ] || fail "usage: $0 platform CACHE OUT"; platform "$2" "$3" ;;
  integrate) [ $# -eq 6 ] || fail "usage: $0 integrate OUT FORM MODULE_DIR BOARD_DIR DEST"; integrate "$2" "$3" "$4" "$5" "$6" ;;
  *) fail "usage: $0 platform CACHE OUT | integrate OUT FORM MODULE_DIR BOARD_DIR DEST" ;;
esac
