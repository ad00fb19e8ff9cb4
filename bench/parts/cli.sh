#!/usr/bin/env bash
# tolvane-stats against cat on the same file, measured in the same run:
# alternating pairs, medians, and their ratio. Target: ratio at most 2 on the
# random file. The file of zeros is shown for comparison.
set -euo pipefail
stats="$BUILD/app/tolvane-stats"
pairs=${TOLVANE_CLI_PAIRS:-5}

# Wall time of one command in microseconds; standard error is dropped so
# that a terminal's progress bar does not mix with the figures.
micros() {
  local start=${EPOCHREALTIME/./}
  "$@" > /dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

compare() {
  local file=$1 label=$2 catTimes="" statsTimes=""
  "$stats" --format json "$file" > /dev/null # warm up, and fail early if it cannot run
  for ((i = 0; i < pairs; i++)); do
    catTimes+="$(micros cat "$file")"$'\n'
    statsTimes+="$(micros "$stats" --format json "$file")"$'\n'
  done
  local c s
  c=$(printf '%s' "$catTimes" | median)
  s=$(printf '%s' "$statsTimes" | median)
  echo "$label: cat $(seconds "$c") s, tolvane-stats $(seconds "$s") s (medians of $pairs pairs)"
  awk -v s="$s" -v c="$c" -v l="$3" 'BEGIN { printf "tolvane-stats/cat ratio%s: %.2f\n", l, s / c }'
}

compare "$RANDOM_FILE" "random 1 GiB" ""
compare "$ZEROS_FILE" "zeros 1 GiB" " (zeros)"
