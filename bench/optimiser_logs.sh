#!/usr/bin/env bash
# The optimiser on 1,000 random logs of the tool's whole range (diameter classes 24 to 60), one
# core, every condition set of the settings panel in turn, rotating sawing allowed: the time per
# log (median, 90th percentile, largest) of the search on the 5° grid alone and of the search as
# it is, side by side on the same logs in one run.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_logs.py" "${LOGS:-1000}" "$work/logs" --range
LUMBREVIA_OPTIMISER_LOGS="$work/logs" taskset -c "${CORE:-0}" "$bin/lumbrevia-bench" --benchmark_filter='RandomLogs'
