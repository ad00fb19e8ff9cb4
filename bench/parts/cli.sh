#!/usr/bin/env bash
# tolvane-stats against cat on the same file, measured in the same run:
# alternating pairs, medians, and their ratio. Targets: at most 0.8 on the
# random bytes and on the mix, at most 1.2 at every size from 1 MiB to 1 GiB
# (the row at the end). The file of zeros is shown for comparison.
set -euo pipefail
stats="$BUILD/app/tolvane-stats"
pairs=${TOLVANE_CLI_PAIRS:-11}

# Wall time of one command in microseconds; standard error is dropped so
# that a terminal's progress bar does not mix with the figures.
micros() {
  local start=${EPOCHREALTIME/./}
  "$@" > /dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

seconds() { awk -v us="$1" 'BEGIN { printf "%.4f", us / 1e6 }'; }

# ratio FILE [PAIRS]: prints "cat-us stats-us", medians of alternating pairs.
ratio() {
  local file=$1 pairs=${2:-$pairs} catTimes="" statsTimes=""
  "$stats" --format json "$file" > /dev/null # warm up, and fail early if it cannot run
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      catTimes+="$(micros cat "$file")"$'\n'
      statsTimes+="$(micros "$stats" --format json "$file")"$'\n'
    else
      statsTimes+="$(micros "$stats" --format json "$file")"$'\n'
      catTimes+="$(micros cat "$file")"$'\n'
    fi
  done
  echo "$(printf '%s' "$catTimes" | median) $(printf '%s' "$statsTimes" | median)"
}

compare() {
  local c s
  read -r c s < <(ratio "$1")
  echo "$2: cat $(seconds "$c") s, tolvane-stats $(seconds "$s") s (medians of $pairs pairs)"
  awk -v s="$s" -v c="$c" -v l="$3" 'BEGIN { printf "tolvane-stats/cat ratio%s: %.2f\n", l, s / c }'
}

compare "$RANDOM_FILE" "random 1 GiB" ""
compare "$MIX_FILE" "mix 1 GiB" " (mix)"
compare "$ZEROS_FILE" "zeros 1 GiB" " (zeros)"

# Small files take milliseconds, most of them starting the process: many more
# pairs keep their medians steady.
header="size:" row="tolvane-stats/cat:"
for file in $SIZE_FILES; do
  n=$pairs
  [ "$(stat -c %s "$file")" -le $((64 << 20)) ] && n=$((pairs * 4 + 1))
  read -r c s < <(ratio "$file" "$n")
  name=$(basename "$file" .bin)
  header+=$(printf ' %7s' "${name#random-}")
  row+=$(awk -v s="$s" -v c="$c" 'BEGIN { printf " %7.2f", s / c }')
done
echo "$header"
echo "$row"
