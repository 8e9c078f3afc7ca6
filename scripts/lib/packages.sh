# Sourced by the scripts: need_packages PKG... installs the Debian packages of the list that are
# not installed yet (apt-get, as root or through sudo), and nothing else.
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
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}

# The number of parallel jobs: the cores, at most $1 (default 8).
job_count() {
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  local most=${1:-8}
  [ "$cores" -lt "$most" ] && echo "$cores" || echo "$most"
}
