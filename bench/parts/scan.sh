#!/usr/bin/env bash
# The whole scan against a plain read, on random bytes and on zeros.
# Targets: ratio at least 0.15 on random bytes, at least 0.6 on zeros.
set -euo pipefail
"$BUILD/bench/scan/tolvane-bench-scan" "$RANDOM_FILE" "$ZEROS_FILE"
