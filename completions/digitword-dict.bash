# bash completion for digitword-dict: its options, a file after -o, files elsewhere.
_digitword_dict() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done
  case $prev in
    -o | --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    -n | --max | -m | --min-length | --seed)
      COMPREPLY=()
      return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-o --output -u --unique -m --min-length -n --max
      -s --sample --first --seed -q --quiet -h --help --version --' -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -o bashdefault -F _digitword_dict digitword-dict
