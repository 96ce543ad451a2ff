#!/usr/bin/env bash
# Copies its input to LOG and keeps one line on stderr saying what is being
# done: TITLE, then the latest input line that matches PATTERN (an
# extended regular expression), rewritten in place on a terminal. Used to
# keep apt's and the build's output out of the way.
# some-command 2>&1 | scripts/progress-line.sh LOG TITLE PATTERN
set -uo pipefail
log="$1" title="$2" pattern="$3"
: >"$log"
if [ -t 2 ]; then
  columns=$(tput cols 2>/dev/null || echo 80)
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ "$line" =~ $pattern ]]; then
      text="$title: $line"
      printf '\r\033[K%s' "${text:0:columns-1}" >&2
    fi
  done
  printf '\r\033[K%s: done\n' "$title" >&2
else
  echo "$title (output in $log)" >&2
  cat >>"$log"
fi
