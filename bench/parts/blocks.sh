#!/usr/bin/env bash
# The course of a file against its whole-file scan, measured side by side in
# the same run: tolvane-stats --blocks 1M on 1 GiB (1024 blocks, each with
# its own figures) against tolvane-stats on the same file, alternating pairs
# (which goes first alternates too), medians, their ratio. Target: at most
# 1.2. Both write JSON to /dev/null; the file is in the page cache.
set -euo pipefail
stats="$BUILD/app/tolvane-stats"
pairs=${TOLVANE_BLOCKS_PAIRS:-11}

micros() {
  local start=${EPOCHREALTIME/./}
  "$@" > /dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

seconds() { awk -v us="$1" 'BEGIN { printf "%.4f", us / 1e6 }'; }

compare() {
  local file=$1 name=$2 wholeTimes="" blockTimes=""
  # Warm up, and fail early if either cannot run.
  "$stats" -f json "$file" > /dev/null
  "$stats" -f json --blocks 1M "$file" > /dev/null
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      wholeTimes+="$(micros "$stats" -f json "$file")"$'\n'
      blockTimes+="$(micros "$stats" -f json --blocks 1M "$file")"$'\n'
    else
      blockTimes+="$(micros "$stats" -f json --blocks 1M "$file")"$'\n'
      wholeTimes+="$(micros "$stats" -f json "$file")"$'\n'
    fi
  done
  local w b
  w=$(printf '%s' "$wholeTimes" | median)
  b=$(printf '%s' "$blockTimes" | median)
  echo "$name: whole file $(seconds "$w") s, --blocks 1M $(seconds "$b") s (medians of $pairs pairs)"
  awk -v b="$b" -v w="$w" -v n="$name" \
    'BEGIN { r = b / w; over = (r > 1.2) ? " (over the target of 1.2)" : ""; printf "blocks/whole ratio (%s): %.2f%s\n", n, r, over }'
}

echo "usable processors: $(nproc)"
compare "$RANDOM_FILE" "random 1 GiB"
if [ -n "${MIX_FILE:-}" ]; then compare "$MIX_FILE" "mix 1 GiB"; fi
compare "$ZEROS_FILE" "zeros 1 GiB"
