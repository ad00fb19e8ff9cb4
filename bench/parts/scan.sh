#!/usr/bin/env bash
# The scan against aligned plain reads (one thread, and the scan's readers)
# and against cat, on random bytes, zeros and the mix. Targets (speed ratios
# of the single-threaded scan to its plain read): at least 0.25 on random
# bytes, at least 0.9 on zeros. Fails when a scan measures faster than its
# plain read.
set -euo pipefail
"$BUILD/bench/scan/tolvane-bench-scan" "$RANDOM_FILE" "$ZEROS_FILE" "$MIX_FILE"
# The chosen scan at every size from 1 MiB to 1 GiB: no size should take
# longer than the next.
"$BUILD/bench/scan/tolvane-bench-scan" --sizes $SIZE_FILES
