# bash completion for digitword-words: its options, files after -d, nothing after -n, numbers
# elsewhere.
_digitword_words() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { COMPREPLY=(); return; }
  done
  case $prev in
    -n | --lines)
      COMPREPLY=()
      return ;;
    -d | --dictionary)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
  esac
  if [[ $cur == --dictionary=* ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "${cur#--dictionary=}")
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-n --lines -d --dictionary --whole -h --help --version
      --' -- "$cur")
    return
  fi
  COMPREPLY=()
}
complete -o filenames -o bashdefault -F _digitword_words digitword-words
