#!/usr/bin/env bash
# Program start to the first painted window, against a minimal Qt program with
# one empty window, on an X server of its own with no window manager.
# Target: ratio under 1.5.
set -euo pipefail
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
# The first display number with no server (not -displayfd, which removes the
# sockets of other servers' displays as it tries them).
xvfb="" display=""
trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for n in $(seq 150 199); do
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
  Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    display=$n
    break
  fi
  xvfb=""
done
[ -n "$display" ] || { echo "startup: no free X display" >&2; exit 1; }
DISPLAY=:$display QT_QPA_PLATFORM=xcb \
  "$BUILD/bench/startup/tolvane-bench-startup" "$BUILD/app/tolvane" \
  "$BUILD/bench/startup/tolvane-bench-empty-window" "${TOLVANE_STARTUP_PAIRS:-11}"
