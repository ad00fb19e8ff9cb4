#!/usr/bin/env bash
# tolvane-stats --total over 10,000 files of 4 KiB against cat of the same
# files into /dev/null, measured in the same run: alternating pairs, medians
# and their ratio; also -f jsonl, --total -f jsonl and --total=only. Target:
# --total and -f jsonl each at most 0.6 (the reports cost little beside the
# reading). The files are made
# once, next to the other benchmark data, from the first 40 MB of the random
# file. tolvane-stats reads small files on several threads at once while cat
# reads one after the other, so a ratio below 1 is possible; the benchmark
# checks that every byte was counted.
set -euo pipefail
stats="$PWD/$BUILD/app/tolvane-stats"
pairs=${TOLVANE_CORPUS_PAIRS:-5}
count=10000
folder="$(dirname "$RANDOM_FILE")/small-4k"

if [ "$(find "$folder" -maxdepth 1 -type f -name 'f*' 2>/dev/null | wc -l)" -ne "$count" ]; then
  making="$folder.making.$$"
  rm -rf "$making"
  mkdir -p "$making"
  head -c $((count * 4096)) "$RANDOM_FILE" | (cd "$making" && split -b 4096 -a 5 -d - f)
  rm -rf "$folder"
  mv "$making" "$folder"
fi
cd "$folder"
files=(f*)
[ "${#files[@]}" -eq "$count" ] || { echo "corpus: expected $count files" >&2; exit 1; }
cat "${files[@]}" > /dev/null # into the page cache

micros() {
  local start=${EPOCHREALTIME/./}
  "$@" > /dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

# Every byte counted, and the total agrees with one stream of them all.
size=$("$stats" -s -f csv --total=only "${files[@]}" | tail -n 1 | cut -d, -f2)
[ "$size" -eq $((count * 4096)) ] || { echo "corpus: total of $size bytes, expected $((count * 4096))" >&2; exit 1; }

compare() {
  local label=$1; shift
  local catTimes="" statsTimes="" c s
  for ((i = 0; i < pairs; i++)); do
    catTimes+="$(micros cat "${files[@]}")"$'\n'
    statsTimes+="$(micros "$stats" "$@" "${files[@]}")"$'\n'
  done
  c=$(printf '%s' "$catTimes" | median)
  s=$(printf '%s' "$statsTimes" | median)
  echo "$label over $count files of 4 KiB: cat $(seconds "$c") s, tolvane-stats $(seconds "$s") s (medians of $pairs pairs)"
  awk -v s="$s" -v c="$c" -v l="$label" 'BEGIN { printf "%s/cat ratio: %.2f\n", l, s / c }'
}

compare "--total" --total
compare "-f jsonl" -f jsonl
compare "--total -f jsonl" --total -f jsonl
compare "--total=only" --total=only -f jsonl
