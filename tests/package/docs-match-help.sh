#!/usr/bin/env bash
# The manual page and the bash completion stay true to the program: every command and option that
# "zarvo-eq help" and "zarvo-eq help COMMAND" print is in the manual page, and the completion
# offers each command's options after that command; neither names an option the program does not
# have. Also every environment variable the help names is in the manual page.
#
# usage: docs-match-help.sh ZARVO_EQ MANPAGE COMPLETION
set -u
tool=$1 manpage=$2 completion=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The manual page as words: nroff's escapes and fonts taken away.
man_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/--/g' "$manpage")
in_man() { grep -qE -- "(^|[^A-Za-z0-9_-])$1([^A-Za-z0-9_-]|\$)" <<<"$man_text"; }

general=$("$tool" help) || { echo "FAIL: zarvo-eq help failed"; exit 1; }

# Commands: the lines of the commands section indented by exactly two spaces; a second word in
# lower case is a subcommand ("preset save").
commands=() subcommands=()
while read -r first second _; do
    commands+=("$first")
    [[ $second =~ ^[a-z]+$ ]] && subcommands+=("$first $second")
done < <(sed -n '/^commands:/,/^[a-z]*:$/p' <<<"$general" | grep -E '^  [a-z]')
commands=($(printf '%s\n' "${commands[@]}" | sort -u))
[[ ${#commands[@]} -ge 5 ]] || fail "found only ${#commands[@]} commands in zarvo-eq help: ${commands[*]}"

options_of() { grep -oE -- '(^|[^A-Za-z0-9-])(--[a-z][a-z-]*|-h)\b' <<<"$1" | sed 's/^[^-]*//' | sort -u; }

for command in "${commands[@]}" "${subcommands[@]}"; do
    in_man "$command" || fail "the manual page does not mention the command \"$command\""
done

# Options the program has, per command, and all of them together.
declare -A options
all_options=$(options_of "$general")
for command in "${commands[@]}"; do
    [[ $command == help ]] && continue
    text=$("$tool" help "$command") || { fail "zarvo-eq help $command failed"; continue; }
    options[$command]=$(options_of "$text")
    all_options+=$'\n'${options[$command]}
    for variable in $(grep -oE '\b[A-Z][A-Z0-9]*(_[A-Z0-9]+)+\b' <<<"$text" | sort -u); do
        in_man "$variable" || fail "the manual page does not mention $variable (zarvo-eq help $command)"
    done
done
all_options=$(sort -u <<<"$all_options")

for option in $all_options; do
    in_man "$option" || fail "the manual page does not mention the option $option"
done
for option in $(options_of "$man_text"); do
    grep -qx -- "$option" <<<"$all_options" || fail "the manual page names $option, which zarvo-eq help does not"
done

# The completion, as bash runs it.
complete_words() { # the words typed so far, the last one being completed
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zarvo_eq; printf "%s\n" "${COMPREPLY[@]}"' \
        sh "$completion" zarvo-eq "$@"
}

offered=$(complete_words "")
for command in "${commands[@]}"; do
    grep -qx "$command" <<<"$offered" || fail "the completion does not offer the command $command"
done
for option in $(options_of "$(sed -n '/^options:/,$p' <<<"$general")"); do
    grep -qx -- "$option" <<<"$(complete_words -)" || fail "the completion does not offer $option"
done
for subcommand in "${subcommands[@]}"; do
    grep -qx "${subcommand#* }" <<<"$(complete_words "${subcommand% *}" "")" ||
        fail "the completion does not offer \"$subcommand\""
done

for command in "${commands[@]}"; do
    [[ $command == help ]] && continue
    words=("$command")
    [[ $command == preset ]] && words+=(save)
    offered=$(complete_words "${words[@]}" --)
    for option in ${options[$command]}; do
        [[ $option == -h ]] && continue
        grep -qx -- "$option" <<<"$offered" || fail "the completion does not offer $option after $command"
    done
    for option in $offered; do
        # Every command takes --help, which its own help text does not list.
        [[ $option == --help ]] && continue
        grep -qx -- "$option" <<<"${options[$command]}" ||
            fail "the completion offers $option after $command, which zarvo-eq help $command does not name"
    done
done

echo "$failures failed"
[[ $failures -eq 0 ]]
