# Sourced by the scripts: the Debian packages each one needs, and their installation.
#
# The build's own list is debian/control's Build-Depends, nowhere else; what only the checks
# need (style, packaging, fuzzing) is named below by group. The ports' cross toolchains and
# emulators stay in scripts/ports.
#
#   need_group GROUP...   installs what the groups need and is missing
#   need_packages PKG...  installs the packages of the list that are missing, and nothing else
#
# Groups: build (Build-Depends, the tests' too), build-nocheck (without those only the tests
# need), format, tidy, package (dpkg-buildpackage, lintian, hardening-check), fuzz (clang).

packages_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# build_depends [nocheck]: the names in Build-Depends that the CMake build needs, one a line:
# version limits and architecture lists dropped, of alternatives the first, debhelper (only
# debian/rules needs it: the package group) left out; with nocheck, the ones marked <!nocheck>
# left out too.
build_depends() {
  local profile=${1:-}
  awk -v nocheck="$([ "$profile" = nocheck ] && echo 1)" '
    /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); text = $0; next }
    on && /^[ \t]/ { text = text " " $0; next }
    on { on = 0 }
    END {
      n = split(text, items, ",")
      for (i = 1; i <= n; i++) {
        item = items[i]
        if (nocheck && item ~ /<!nocheck>/) continue
        sub(/\|.*/, "", item)
        gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", item)
        gsub(/[ \t]/, "", item)
        if (item != "" && item != "debhelper-compat") print item
      }
    }' "$packages_root/debian/control"
}

# packages_for GROUP: the packages of one group, one a line.
packages_for() {
  case $1 in
    build) build_depends ;;
    build-nocheck) build_depends nocheck ;;
    format) echo clang-format ;;
    tidy) echo clang-tidy ;;
    package) printf '%s\n' dpkg-dev debhelper lintian devscripts ;;
    fuzz) printf '%s\n' clang libclang-rt-14-dev ;;
    *) echo "packages_for: no group $1" >&2; return 1 ;;
  esac
}

need_group() {
  local group found list=()
  for group in "$@"; do
    found=$(packages_for "$group") || return 1
    mapfile -t -O "${#list[@]}" list <<<"$found"
  done
  need_packages "${list[@]}"
}

need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # Through env: sudo drops the caller's environment, a variable set before it included.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# The number of parallel jobs: the cores, at most $1 (default 8).
job_count() {
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  local most=${1:-8}
  [ "$cores" -lt "$most" ] && echo "$cores" || echo "$most"
}
