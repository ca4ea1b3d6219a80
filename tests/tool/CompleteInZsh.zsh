# zsh -f CompleteInZsh.zsh FOLDER LINE: types LINE and a tab into an interactive zsh
# on a pseudo-terminal, with the completion functions of FOLDER, and prints every
# match the completion offers, one a line, as it would stand in the word. Run in a
# folder of its own: the matches pass through a file there.
zmodload zsh/zpty || exit 3
local folder=$1 line=$2
: > matches
# Nothing is written before the shell prompts: input that arrives while it sets up
# its terminal can be thrown away, and the completion would then run without the
# functions below. The prompt is one no other output has.
export PS1='PROMPT-FOR-INPUT> '
zpty shell zsh -f -i
zpty -r -m shell out '*PROMPT-FOR-INPUT> *' || exit 4
zpty -w shell "fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
# Each match is noted where zsh's own matching keeps it (compadd -O), prefix and all.
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \"\$IPREFIX\"\${^m} >> matches }"
# Markers written apart ('') so that the echo of the command line does not match them.
zpty -w shell "compdef _mpeg2-settings mpeg2-settings; print READY-''TO-COMPLETE"
zpty -r -m shell out '*READY-TO-COMPLETE*PROMPT-FOR-INPUT> *' || exit 4
zpty -w -n shell "$line"$'\t\C-u'"print END-''OF-MATCHES"$'\n'
zpty -r -m shell out '*END-OF-MATCHES*' || exit 4
zpty -d shell
cat matches
