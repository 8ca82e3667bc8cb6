#!/usr/bin/env bash
# The optimiser on 1,000 random logs of the tool's whole range (diameter classes 24 to 60), one
# core, every condition set of the settings panel in turn, rotating sawing allowed: the time per
# log (median, 90th percentile, largest) of the search on the 5° grid alone and of the search as
# it is, side by side on the same logs in one run.
#
#   bash bench/optimiser_logs.sh [BIN [BEFORE_BIN]]
#
# With BEFORE_BIN (the bin folder of another build, its libraries in BEFORE_BIN/../lib), the
# search as it is in both builds, one after the other on the same logs and the same core, and
# per log the time of each (TIMES=FILE keeps them).
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_logs.py" "${LOGS:-1000}" "$work/logs" --range
if [ -z "${2:-}" ]; then
  LUMBREVIA_OPTIMISER_LOGS="$work/logs" taskset -c "${CORE:-0}" "$bin/lumbrevia-bench" --benchmark_filter='RandomLogs'
  exit 0
fi
before=$(cd "$2" && pwd)
times=${TIMES:-$work/times}
: >"$times.before"
: >"$times.after"
LUMBREVIA_OPTIMISER_LOGS="$work/logs" LUMBREVIA_OPTIMISER_TIMES="$times.before" LD_LIBRARY_PATH="$before/../lib" \
  taskset -c "${CORE:-0}" "$before/lumbrevia-bench" --benchmark_filter='RandomLogs/finer:1'
LUMBREVIA_OPTIMISER_LOGS="$work/logs" LUMBREVIA_OPTIMISER_TIMES="$times.after" \
  taskset -c "${CORE:-0}" "$bin/lumbrevia-bench" --benchmark_filter='RandomLogs/finer:1'
python3 - "$times.before" "$times.after" <<'PY'
import sys
def read(path):
    return {f: float(ms) for _, f, ms in (line.split() for line in open(path))}
b, a = read(sys.argv[1]), read(sys.argv[2])
def stats(v):
    v = sorted(v)
    return "median %.1f ms, p90 %.1f ms, max %.1f ms, over 50 ms %d" % (
        v[len(v) // 2], v[len(v) * 9 // 10], v[-1], sum(x > 50 for x in v))
print("before:", stats(b.values()))
print("after: ", stats(a.values()))
slow = sorted(b, key=lambda f: -b[f])[:10]
print("the slowest logs before, before -> after (ms):")
for f in slow:
    print("  %s %.1f -> %.1f" % (f.rsplit("/", 1)[-1], b[f], a.get(f, float("nan"))))
PY
