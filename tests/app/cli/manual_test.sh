#!/usr/bin/env bash
# The manual page lists exactly the options "tieba-harvest --help" lists, each
# with the same argument word, so neither can gain or lose an option alone.
#   manual_test.sh PATH/TO/tieba-harvest PATH/TO/tieba-harvest.1
# --help lists "  --pages N         number of pages ..."; the manual's OPTIONS
# section lists ".TP" and then ".BI \-\-pages " N"" (or ".B \-\-quiet").
set -euo pipefail
program=$1
manual_page=$2

help_options() {
  "$program" --help | sed -n 's/^  \(--[a-z-]*\)\( [A-Z][A-Z]*\)\{0,1\}  .*/\1\2/p' | sort
}
# Every item under OPTIONS, whatever it is: an item that is no option shows
# up as a difference too.
manual_options() {
  awk '/^\.SH / { options = ($2 == "OPTIONS") }
       options && previous == ".TP" { print }
       { previous = $0 }' "$manual_page" |
    sed 's/^\.BI\{0,1\} //; s/\\-/-/g; s/"//g; s/  */ /g; s/ $//' | sort
}

help=$(help_options)
manual=$(manual_options)
if [[ $help != *"--pages N"* ]]; then
  echo "no options found in the output of $program --help:" >&2
  "$program" --help >&2
  exit 1
fi
if [[ $help != "$manual" ]]; then
  echo "tieba-harvest --help and its manual page list different options" >&2
  echo "(< only in --help, > only in the manual):" >&2
  diff <(printf '%s\n' "$help") <(printf '%s\n' "$manual") >&2 || true
  exit 1
fi
echo "the manual lists the $(wc -l <<<"$help") options of --help"
