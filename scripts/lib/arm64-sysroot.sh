# Sourced by the scripts: prepare_arm64_sysroot DIR makes DIR/sysroot, a private tree of the
# arm64 builds of the libraries the build and its tests link (GoogleTest, Google Benchmark,
# mimalloc), from Debian's own arm64 packages. apt-get runs with a sources list, package lists
# and a download cache of its own under DIR, so the host's package state (its architectures,
# its libc) is never touched; the packages are only unpacked (dpkg -x), never installed. The
# sources are the host's own deb entries (/etc/apt/sources.list and sources.list.d/*.sources:
# their archives, suites and components), asked for arm64; a failed update or download stops.
# The versions are those of the host's own (amd64) packages where it has them, so the arm64 build
# links what the native build links. A finished tree is kept (DIR/sysroot/.complete names the
# packages and versions it holds) and reused while the host's versions stay the same.
ARM64_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libbenchmark1debian
                libmimalloc-dev libmimalloc2.0)

# The one-line deb entries of FILE (deb [OPTIONS] URI SUITE COMPONENTS...), any arch= option
# giving way to arch=arm64.
arm64_one_line_entries() {
  local opts rest
  sed -n -E 's/^[[:space:]]*deb[[:space:]]+(\[([^]]*)\][[:space:]]+)?/\2|/p' "$1" \
    | while IFS='|' read -r opts rest; do
        opts=$(printf '%s' "$opts" | tr ' ' '\n' | { grep -v '^arch=' || true; } | tr '\n' ' ')
        printf 'deb [arch=arm64 %s] %s\n' "$opts" "$rest"
      done
}

# arm64_sources DIR: DIR/sources.list and DIR/parts/host.sources, the host's deb entries with
# arm64 as their one architecture.
arm64_sources() {
  local d=$1 f
  : >"$d/sources.list"
  : >"$d/parts/host.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    arm64_one_line_entries "$f" >>"$d/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: those whose Types name deb, with Types: deb and Architectures: arm64.
    awk 'function flush() { if (keep) { print body "Types: deb\nArchitectures: arm64\n" }
                            body = ""; keep = 0 }
         /^[[:space:]]*$/ { flush(); next }
         /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1; next }
         /^Architectures:/ { next }
         { body = body $0 "\n" }
         END { flush() }' "$f" >>"$d/parts/host.sources"
  done
  if [ ! -s "$d/sources.list" ] && [ ! -s "$d/parts/host.sources" ]; then
    echo "arm64 sysroot: no deb entry in the host's apt sources" >&2
    return 1
  fi
}

prepare_arm64_sysroot() {
  local dir=$1 want p v versioned=()
  for p in "${ARM64_PACKAGES[@]}"; do
    v=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)
    versioned+=("$p${v:+=$v}")
  done
  want="${versioned[*]}"
  if [ -f "$dir/sysroot/.complete" ] && [ "$(cat "$dir/sysroot/.complete")" = "$want" ]; then
    return 0
  fi
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/debs" "$dir/apt/parts"
  arm64_sources "$dir/apt" || return 1
  local apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=$dir/apt/parts"
                  -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
                  -o "Dir::State::Status=/dev/null" -o APT::Architecture=arm64
                  -o APT::Architectures::=arm64 -o Debug::NoLocking=1)
  # The downloads land in a folder of ours, which apt's unprivileged sandbox user may not enter.
  [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
  echo "Preparing the arm64 libraries in $dir/sysroot"
  apt-get "${apt_opts[@]}" -qq update || { echo "arm64 sysroot: apt-get update failed" >&2; return 1; }
  (cd "$dir/debs" && rm -f ./*.deb && apt-get "${apt_opts[@]}" -qq download "${versioned[@]}") \
    || { echo "arm64 sysroot: the download failed" >&2; return 1; }
  rm -rf "$dir/sysroot.new"
  mkdir -p "$dir/sysroot.new"
  local deb
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/sysroot.new" || return 1; done
  echo "$want" >"$dir/sysroot.new/.complete"
  rm -rf "$dir/sysroot"
  mv "$dir/sysroot.new" "$dir/sysroot"
}
