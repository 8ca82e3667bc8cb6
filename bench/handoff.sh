#!/usr/bin/env bash
# A later start handing a log to the running window, offscreen: the median of 11 second starts
# with kara03.dat, each ending once the running window has loaded and drawn it.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
first=""
trap '[ -n "$first" ] && kill "$first" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/rt"
export XDG_RUNTIME_DIR="$work/rt" QT_QPA_PLATFORM=offscreen
(cd "$work" && exec "$bin/lumbrevia" --status-file "$work/status" 2>/dev/null) &
first=$!
for _ in $(seq 200); do [ -f "$work/status" ] && break; sleep 0.05; done
times=()
for i in $(seq 11); do
  start=$(date +%s%N)
  (cd "$work" && "$bin/lumbrevia" "$bin/kara03.dat")
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
grep -q "^handoffs=11$" "$work/status" || { echo "the running window did not take the 11 logs" >&2; exit 1; }
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 6p)
echo "Second start handing over a log, to the running window's drawing (offscreen, median of 11): ${median} ms"
