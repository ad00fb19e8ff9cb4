#!/usr/bin/env bash
# The reader pool's figures, each against baselines measured in the same run
# (rounds in shuffled orders, medians): tolvane-stats over 1,000 files of
# 1 MiB and over one 1 GiB file, by default and with --threads 1, 2, 4 and
# 8, against cat of the same files; on two processors (taskset -c 0,1, or the pair in
# TOLVANE_BENCH_PAIR) and under a CPU quota of two processors the same, with
# the most threads the program had at once; and single files of 1 MiB,
# 32 MiB and 256 MiB (of SIZE_FILES, or the sizes in MiB in
# TOLVANE_POOL_SIZES), by default only, on all processors and on two.
# BASELINE_STATS names other tolvane-stats builds to compare with, each as
# NAME=PATH (or a bare PATH, named "baseline"), separated by spaces; the
# load average is printed with each figure. The corpus is made once, next to
# the other benchmark data, from the first 1000 MiB of the random file.
set -euo pipefail
stats="$PWD/$BUILD/app/tolvane-stats"
baseline_names=()
baseline_paths=()
for entry in ${BASELINE_STATS:-}; do
  if [[ $entry == *=* ]]; then
    baseline_names+=("${entry%%=*}")
    baseline_paths+=("${entry#*=}")
  else
    baseline_names+=("baseline")
    baseline_paths+=("$entry")
  fi
done
rounds=${TOLVANE_POOL_ROUNDS:-11}
pair=${TOLVANE_BENCH_PAIR:-0,1} # the two processors of the two-processor figures
count=1000
folder="$(dirname "$RANDOM_FILE")/corpus-1m"

if [ "$(find "$folder" -maxdepth 1 -type f -name 'f*' 2>/dev/null | wc -l)" -ne "$count" ]; then
  making="$folder.making.$$"
  rm -rf "$making"
  mkdir -p "$making"
  head -c $((count << 20)) "$RANDOM_FILE" | (cd "$making" && split -b 1048576 -a 4 -d - f)
  rm -rf "$folder"
  mv "$making" "$folder"
fi
files=("$folder"/f*)
[ "${#files[@]}" -eq "$count" ] || { echo "pool: expected $count files" >&2; exit 1; }
cat "${files[@]}" "$RANDOM_FILE" > /dev/null # into the page cache

micros() {
  local start=${EPOCHREALTIME/./}
  "$@" > /dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# measure LABEL PREFIX FILES...: medians of cat and of each variant, in
# shuffled orders; prints one line per variant with its ratio to cat, and
# the default's ratio to each baseline's default. MEASURE_DEFAULT_ONLY=1
# leaves out the --threads variants.
measure() {
  local label=$1 prefix=$2; shift 2
  local -a inputs=("$@")
  local -a names=("cat" "default")
  local -a commands=("cat" "$stats -f jsonl")
  if [ "${MEASURE_DEFAULT_ONLY:-0}" != 1 ]; then
    names+=("--threads 1" "--threads 2" "--threads 4" "--threads 8")
    commands+=("$stats -f jsonl --threads 1" "$stats -f jsonl --threads 2"
               "$stats -f jsonl --threads 4" "$stats -f jsonl --threads 8")
  fi
  local first_baseline=${#commands[@]} b
  for ((b = 0; b < ${#baseline_paths[@]}; b++)); do
    names+=("${baseline_names[b]} default")
    commands+=("${baseline_paths[b]} -f jsonl")
  done
  local -a times=()
  local i k
  for ((k = 0; k < ${#commands[@]}; k++)); do times[k]=""; done
  # Each round runs the commands in an order of its own (a shuffle that is
  # the same from run to run), so that no variant always follows the same
  # one: a single-threaded cat leaves the processors in another state than
  # eight readers do.
  local -a order
  for ((i = 0; i < rounds; i++)); do
    mapfile -t order < <(shuf -i "0-$((${#commands[@]} - 1))" --random-source=<(yes "$i"))
    for k in "${order[@]}"; do
      # shellcheck disable=SC2086
      times[k]+="$(micros $prefix ${commands[k]} "${inputs[@]}")"$'\n'
    done
  done
  local c best="" d
  c=$(printf '%s' "${times[0]}" | median)
  for ((k = 0; k < ${#commands[@]}; k++)); do
    local m
    m=$(printf '%s' "${times[k]}" | median)
    ((k == 1)) && d=$m
    if ((k >= 2 && k < first_baseline)) && { [ -z "$best" ] || ((m < best)); }; then best=$m; fi
    awk -v l="$label" -v n="${names[k]}" -v m="$m" -v c="$c" -v a="$(load)" \
      'BEGIN { printf "%s, %s: %.4f s, %.2f x cat (load %s)\n", l, n, m / 1e6, m / c, a }'
    if ((k >= first_baseline)); then
      awk -v l="$label" -v n="${names[k]}" -v d="$d" -v b="$m" \
        'BEGIN { printf "%s: default / %s: %.2f\n", l, n, d / b }'
    fi
  done
  if [ -n "$best" ]; then
    awk -v l="$label" -v d="$d" -v b="$best" \
      'BEGIN { printf "%s: default / best of --threads 1, 2, 4, 8: %.2f\n", l, d / b }'
  fi
}

# The most threads a command had at once, sampled while it ran.
most_threads() {
  "$@" > /dev/null 2>&1 &
  local pid=$! most=0 n
  while kill -0 "$pid" 2> /dev/null; do
    n=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2> /dev/null || echo 0)
    [ -n "$n" ] && ((n > most)) && most=$n
    sleep 0.002
  done
  wait "$pid" || true
  echo "$most"
}

# The single files, from those scripts/bench made.
singles=()
for mib in ${TOLVANE_POOL_SIZES:-1 32 256}; do
  for f in ${SIZE_FILES:-}; do
    [ "$(basename "$f")" = "random-${mib}m.bin" ] && singles+=("$f")
  done
done

echo "processors: $(nproc)"
measure "1,000 files of 1 MiB" "" "${files[@]}"
measure "one 1 GiB file" "" "$RANDOM_FILE"
for f in "${singles[@]}"; do
  MEASURE_DEFAULT_ONLY=1 measure "one file of $(($(stat -c %s "$f") >> 20)) MiB" "" "$f"
done
echo "on two processors (taskset -c $pair): nproc $(taskset -c "$pair" nproc)"
measure "two processors, 1,000 files of 1 MiB" "taskset -c $pair" "${files[@]}"
measure "two processors, one 1 GiB file" "taskset -c $pair" "$RANDOM_FILE"
for f in "${singles[@]}"; do
  MEASURE_DEFAULT_ONLY=1 measure "two processors, one file of $(($(stat -c %s "$f") >> 20)) MiB" \
    "taskset -c $pair" "$f"
done
# Under a CPU quota of two processors (a temporary cgroup of this run, v1
# or v2, where this user may make one), the same on every processor.
quota=""
if [ -w /sys/fs/cgroup/cpu ] && [ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
  quota=/sys/fs/cgroup/cpu/tolvane-bench-$$
  { mkdir "$quota" && echo 100000 > "$quota/cpu.cfs_period_us" && echo 200000 > "$quota/cpu.cfs_quota_us"; } ||
    { rmdir "$quota" 2> /dev/null || true; quota=""; }
elif [ -w /sys/fs/cgroup ] && grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2> /dev/null; then
  quota=/sys/fs/cgroup/tolvane-bench-$$
  { mkdir "$quota" && echo "200000 100000" > "$quota/cpu.max"; } || { rmdir "$quota" 2> /dev/null || true; quota=""; }
fi
if [ -n "$quota" ]; then
  in_quota=$(mktemp "${TMPDIR:-/tmp}/tolvane-bench-quota.XXXXXX")
  trap 'rm -f "$in_quota"; rmdir "$quota" 2> /dev/null || true' EXIT
  printf '#!/bin/sh\necho $$ > %s/cgroup.procs && exec "$@"\n' "$quota" > "$in_quota"
  chmod +x "$in_quota"
  echo "under a quota of two processors ($quota)"
  measure "quota of two, 1,000 files of 1 MiB" "$in_quota" "${files[@]}"
  measure "quota of two, one 1 GiB file" "$in_quota" "$RANDOM_FILE"
  for target in "$RANDOM_FILE" "${files[*]}"; do
    # shellcheck disable=SC2086
    t=$(most_threads "$in_quota" "$stats" -f jsonl $target)
    line="quota of two, most threads at once: $t"
    for ((b = 0; b < ${#baseline_paths[@]}; b++)); do
      # shellcheck disable=SC2086
      line+=", ${baseline_names[b]} $(most_threads "$in_quota" "${baseline_paths[b]}" -f jsonl $target)"
    done
    echo "$line ($( [ "$target" = "$RANDOM_FILE" ] && echo "1 GiB file" || echo "corpus"))"
  done
else
  echo "under a quota of two processors: skipped, no cgroup can be made here"
fi
for target in "$RANDOM_FILE" "${files[*]}"; do
  # shellcheck disable=SC2086
  t=$(most_threads taskset -c $pair "$stats" -f jsonl $target)
  line="two processors, most threads at once (the main thread and the readers): $t"
  for ((b = 0; b < ${#baseline_paths[@]}; b++)); do
    # shellcheck disable=SC2086
    line+=", ${baseline_names[b]} $(most_threads taskset -c $pair "${baseline_paths[b]}" -f jsonl $target)"
  done
  echo "$line ($( [ "$target" = "$RANDOM_FILE" ] && echo "1 GiB file" || echo "corpus"))"
done
