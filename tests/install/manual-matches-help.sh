#!/usr/bin/env bash
# The command line's manual page says what its help says: every command has its section, every
# option of a command's help is described in that section and no other option is, and every exit
# code of the help is listed, and the version is the program's.
#   manual-matches-help.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program=$1
page=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The page's lines from ".SS NAME" to the next section or subsection.
section() {
  awk -v name="$1" '$0 == ".SS " name { inside = 1; next }
                    inside && /^\.S[SH]( |$)/ { exit }
                    inside { print }' "$page"
}

# A command's options as its help lists them: "--name ARGUMENT" or "--name", -h/--help left out.
help_options() {
  "$program" "$1" --help | sed -n '/^Options:$/,/^$/p' |
    sed -n 's/^  \(--[a-z-]*\)\( [A-Z]\{1,\}\)\{0,1\} .*/\1\2/p' | sort
}

# The options a manual section describes: the tag lines after ".TP", ".B \-\-name" or
# ".BI \-\-name " ARGUMENT"".
manual_options() {
  section "$1" | awk 'tag { print } { tag = $0 == ".TP" }' |
    sed -n 's/^\.B \(\\-\\-[a-z\\-]*\)$/\1/p; s/^\.BI \(\\-\\-[a-z\\-]*\) " \([A-Z]*\)"$/\1 \2/p' |
    sed 's/\\-/-/g' | sort
}

commands=$("$program" --help | awk '/Commands:$/ { listed = 1; next }
                                     listed && /^$/ { exit }
                                     listed { print $1 }')
[ -n "$commands" ] || fail "no commands in the help"
for command in $commands; do
  grep -qx "\.SS $command" "$page" || fail "no section for the command $command"
  help=$(help_options "$command")
  manual=$(manual_options "$command")
  [ "$help" = "$manual" ] || fail "$command: the help lists
${help:-(no options)}
and the manual page describes
${manual:-(no options)}"
done
documented=$(sed -n 's/^\.SS \(.*\)$/\1/p' "$page" | sort | xargs)
[ "$documented" = "$(echo "$commands" | sort | xargs)" ] ||
  fail "the manual page documents the commands $documented"

codes=$("$program" --help | sed -n '/^Exit codes:/,/^$/p' | grep -oE '[0-9]+ [a-z]' | cut -d' ' -f1 | xargs)
listed=$(awk '/^\.SH EXIT STATUS/ { inside = 1; next } inside && /^\.SH/ { exit }
              inside && /^\.B [0-9]+$/ { print $2 }' "$page" | xargs)
[ -n "$codes" ] && [ "$codes" = "$listed" ] || fail "exit codes: help '$codes', manual '$listed'"

version=$("$program" --version | awk '{ print $2 }')
head -1 "$page" | grep -q "\"StrToInt32 $version\"" || fail "the manual page is not of version $version"
grep -qx '\.BR \\-\\-help " | " \\-\\-version' "$page" || fail "no --help | --version in the synopsis"
exit $((failures > 0))
