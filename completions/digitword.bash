# bash completion for digitword: a dictionary file, then a phone-number file; the keywords
# -Code and -Phone where a word begins with '-'.
_digitword() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-Code -Phone' -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -o bashdefault -F _digitword digitword
