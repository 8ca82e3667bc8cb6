#!/usr/bin/env bash
# The command line on a day's logs: 1,000 random logs (bench/make_logs.py) in one call with
# --csv, start-up included, on one thread and on every processor (medians of 5); then its
# speed as a ratio to the reference implementation in tests/reference on the same 200 logs,
# both measured here, since absolute times on a shared machine drift; and a day's plan of 500
# of the logs.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_logs.py" 1000 "$work/logs"
logs=("$work"/logs/*.dat)
some=("${logs[@]:0:200}")

# Microseconds of one run of the command given, its output discarded.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
median5() {
  local t=()
  for i in 1 2 3 4 5; do t+=("$(micros "$@")"); done
  printf '%s\n' "${t[@]}" | sort -n | sed -n 3p
}
ms() { awk -v u="$1" 'BEGIN { printf "%.1f ms", u / 1000 }'; }

one=$(median5 "$bin/lumbrevia-cli" -j 1 --csv "${logs[@]}")
all=$(median5 "$bin/lumbrevia-cli" --csv "${logs[@]}")
echo "lumbrevia-cli --csv over ${#logs[@]} logs, start-up included: $(ms "$one") on one thread, $(ms "$all") on $(nproc) (medians of 5)"

cli=$(median5 "$bin/lumbrevia-cli" -j 1 --dir "$bin" "${some[@]}")
ref=$(micros python3 "$here/../tests/reference/reference.py" --dir "$bin" "${some[@]}")
awk -v c="$cli" -v r="$ref" -v n="${#some[@]}" 'BEGIN {
  printf "lumbrevia-cli (one thread) is %.0f times as fast as tests/reference/reference.py on the same %d logs (%.1f ms against %.1f ms)\n", r / c, n, c / 1000, r / 1000 }'

# A day's plan: 500 of the logs against the shipped targets, their options gathered and one
# chosen per log (median of 5).
day=("${logs[@]:0:500}")
plan=$(median5 "$bin/lumbrevia-cli" --dir "$bin" --plan "${day[@]}")
echo "lumbrevia-cli --plan over ${#day[@]} logs, start-up included: $(ms "$plan") (median of 5)"
