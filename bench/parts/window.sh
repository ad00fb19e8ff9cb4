#!/usr/bin/env bash
# The window's paint and pointer costs, and the road of the 1 GiB random file.
set -euo pipefail
QT_QPA_PLATFORM=offscreen "$BUILD/bench/window/tolvane-bench-window" "$RANDOM_FILE"
