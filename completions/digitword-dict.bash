# bash completion for digitword-dict: its options, a file after -o and --exclude, the words
# --capitals takes, files elsewhere. An option's value may follow it as the next word or after
# "=": bash splits `--capitals=fi` into `--capitals`, `=` and `fi` (COMP_WORDBREAKS), a shell
# without "=" there leaves it one word, whose completions then keep the `--capitals=`.
_digitword_dict() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local i option=${COMP_WORDS[COMP_CWORD-1]} value=$cur prefix=
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done
  if [[ $cur == = && $prev == --* ]]; then
    value=
  elif [[ $prev == = && COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} value=${cur#*=} prefix=${cur%%=*}=
  fi
  case $option in
    -o | --output | --exclude)
      mapfile -t COMPREPLY < <(compgen -f -- "$value")
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return ;;
    --capitals)
      mapfile -t COMPREPLY < <(compgen -W 'all first none' -- "$value")
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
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
