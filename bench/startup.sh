#!/usr/bin/env bash
# Start-up of the window to its first drawing shown, offscreen: the median of 11 starts of
# 'lumbrevia --screenshot', all in one scratch working folder (each start writes its GR_TEMP.JWC there).
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=()
for i in $(seq 11); do
  start=$(date +%s%N)
  (cd "$work" && QT_QPA_PLATFORM=offscreen "$bin/lumbrevia" --screenshot "$work/shot.png" 2>/dev/null)
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 6p)
echo "Window start-up to the first drawing shown (offscreen, median of 11): ${median} ms"
