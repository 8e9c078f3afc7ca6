# Sourced by the scripts: prepare_arm64_sysroot DIR makes DIR/sysroot, a private tree of the
# arm64 builds of the libraries the build and its tests link (GoogleTest, Google Benchmark,
# mimalloc), from Debian's own arm64 packages. apt-get runs with a sources list, package lists
# and a download cache of its own under DIR, so the host's package state (its architectures,
# its libc) is never touched; the packages are only unpacked (dpkg -x), never installed.
# A finished tree is kept (DIR/sysroot/.complete names the packages it holds) and reused.
ARM64_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libbenchmark1debian
                libmimalloc-dev libmimalloc2.0)

prepare_arm64_sysroot() {
  local dir=$1 want
  want="${ARM64_PACKAGES[*]}"
  if [ -f "$dir/sysroot/.complete" ] && [ "$(cat "$dir/sysroot/.complete")" = "$want" ]; then
    return 0
  fi
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/debs"
  printf 'deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
    "http://deb.debian.org/debian" "$suite" >"$dir/apt/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
                  -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
                  -o "Dir::State::Status=/dev/null" -o APT::Architecture=arm64
                  -o APT::Architectures::=arm64 -o Debug::NoLocking=1)
  # The downloads land in a folder of ours, which apt's unprivileged sandbox user may not enter.
  [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
  echo "Preparing the arm64 libraries in $dir/sysroot"
  apt-get "${apt_opts[@]}" -qq update
  (cd "$dir/debs" && rm -f ./*.deb && apt-get "${apt_opts[@]}" -qq download "${ARM64_PACKAGES[@]}")
  rm -rf "$dir/sysroot.new"
  mkdir -p "$dir/sysroot.new"
  local deb
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/sysroot.new"; done
  echo "$want" >"$dir/sysroot.new/.complete"
  rm -rf "$dir/sysroot"
  mv "$dir/sysroot.new" "$dir/sysroot"
}
