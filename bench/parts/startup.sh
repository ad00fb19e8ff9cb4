#!/usr/bin/env bash
# Program start to the first painted window, against a minimal Qt program with
# one empty window, on an X server of its own with no window manager.
# Target: ratio under 1.5.
set -euo pipefail
display_fd=$(mktemp)
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
Xvfb -displayfd 1 -noreset -screen 0 1280x1024x24 -nolisten tcp > "$display_fd" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$display_fd" "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 100); do [ -s "$display_fd" ] && break; sleep 0.05; done
DISPLAY=:$(head -n1 "$display_fd") QT_QPA_PLATFORM=xcb \
  "$BUILD/bench/startup/tolvane-bench-startup" "$BUILD/app/tolvane" \
  "$BUILD/bench/startup/tolvane-bench-empty-window" "${TOLVANE_STARTUP_PAIRS:-11}"
