#!/usr/bin/env bash
# The day's plan on seeded random logs (bench/make_logs.py): tight targets on 300, 1,000 and
# 10,000 logs, and targets out of reach of every kind on 1,000, each beside the plan as GLPK
# solved it (two rounds, least pieces short then most volume, 200,000 nodes or 60 s a round) in one
# run, with an exhaustive search by counts where the counts are few enough; then the peak memory
# of --plan on 100,000 logs against the bound the README states.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "The day's plan (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors):"
python3 "$here/make_logs.py" 10000 "$work/logs"
# The options of a log do not depend on the targets.
(cd "$work/logs" && "$bin/lumbrevia-cli" --dir "$bin" --plan --targets 0,0,0 log*.dat > "$work/options.jsonl")
"$bin/lumbrevia-plan-compare" "$work/options.jsonl" 300 590,30,30
"$bin/lumbrevia-plan-compare" "$work/options.jsonl" 1000 2000,100,100
"$bin/lumbrevia-plan-compare" "$work/options.jsonl" 1000 2500,340,367
"$bin/lumbrevia-plan-compare" "$work/options.jsonl" 10000 20000,1000,1000
rm -rf "$work/logs"

# 100,000 logs in one call: the file names alone pass the shell's default room for arguments.
python3 "$here/make_logs.py" 100000 "$work/many"
limit_kib=$((384 * 1024))
peak=$(cd "$work/many" && ulimit -s 65536 && /usr/bin/time -f %M -o "$work/peak.txt" \
  "$bin/lumbrevia-cli" --dir "$bin" --plan --targets 200000,10000,10000 log*.dat > "$work/plan.jsonl" && cat "$work/peak.txt")
tail -1 "$work/plan.jsonl" | python3 -c 'import json, sys; p = json.load(sys.stdin)["plan"]; print("  --plan on 100,000 logs: counts %s, optimal %s" % (p["counts"], p["optimal"]))'
echo "  peak memory $((peak / 1024)) MiB (bound $((limit_kib / 1024)) MiB)"
[ "$peak" -le "$limit_kib" ]
