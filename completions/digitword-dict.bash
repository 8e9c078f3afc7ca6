# bash completion for digitword-dict: its options, a file after -o and --exclude, the words
# --capitals takes, files elsewhere.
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
    -o | --output | --exclude)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --capitals)
      mapfile -t COMPREPLY < <(compgen -W 'all first none' -- "$cur")
      return ;;
    -n | --max | -m | --min-length | --max-length | --one-word-keys | --seed)
      COMPREPLY=()
      return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-o --output -u --unique -i --ignore-case -m --min-length
      --max-length --capitals --exclude -n --max --cover --one-word-keys -s --sample --first
      --seed -q --quiet -h --help --version --' -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -o bashdefault -F _digitword_dict digitword-dict
