#!/usr/bin/env bash
# The batch report of 100 logs (the five samples, 20 times each) as HTML and as PDF.
set -euo pipefail
bin=$1
logs=()
for i in $(seq 20); do
  for k in 1 2 3 4 5; do logs+=("$bin/kara0$k.dat"); done
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kind in html pdf; do
  start=$(date +%s%N)
  "$bin/lumbrevia-cli" --report "$out/report.$kind" "${logs[@]}" >/dev/null
  end=$(date +%s%N)
  echo "lumbrevia-cli --report report.$kind over ${#logs[@]} logs: $(( (end - start) / 1000000 )) ms, $(( $(stat -c %s "$out/report.$kind") / 1024 )) KiB"
done
