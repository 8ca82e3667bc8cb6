#!/usr/bin/env bash
# The command line over 1000 logs in one call (the five samples, 200 times each).
set -euo pipefail
bin=$1
logs=()
for i in $(seq 200); do
  for k in 1 2 3 4 5; do logs+=("$bin/kara0$k.dat"); done
done
start=$(date +%s%N)
"$bin/lumbrevia-cli" "${logs[@]}" > /dev/null
end=$(date +%s%N)
ms=$(( (end - start) / 1000000 ))
echo "lumbrevia-cli over ${#logs[@]} logs: ${ms} ms"

# A day's plan over 500 of them against the shipped targets.
day=("${logs[@]:0:500}")
start=$(date +%s%N)
"$bin/lumbrevia-cli" --plan "${day[@]}" > /dev/null
end=$(date +%s%N)
ms=$(( (end - start) / 1000000 ))
echo "lumbrevia-cli --plan over ${#day[@]} logs: ${ms} ms"
