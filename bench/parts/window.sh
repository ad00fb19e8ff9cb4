#!/usr/bin/env bash
# The window's paint and pointer costs, and the road of the 1 GiB random file
# against the scan alone and against tolvane-stats (target: at most 1.1).
set -euo pipefail
QT_QPA_PLATFORM=offscreen "$BUILD/bench/window/tolvane-bench-window" "$RANDOM_FILE" \
  "$BUILD/app/tolvane-stats"
