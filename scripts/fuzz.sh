#!/usr/bin/env bash
# Runs the fuzz targets of a LUMBREVIA_FUZZ build.
#   scripts/fuzz.sh BUILD SECONDS   each target for SECONDS on a work corpus seeded from
#                                   tests/fuzz/corpus; findings land in BUILD/fuzz/findings
#   scripts/fuzz.sh BUILD replay    each target once over its seed corpus (a quick check)
set -euo pipefail
build=$1
mode=$2
here="$(cd "$(dirname "$0")/.." && pwd)"
targets=(${FUZZ_TARGETS:-measured_log patterns settings pipeline cli_options optimiser dxf_writer report})
status=0
# The report draws with the window library, offscreen; what the system libraries keep for the
# life of the process is no leak of ours.
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for t in "${targets[@]}"; do
  exe="$build/bin/fuzz_$t"
  seeds="$here/tests/fuzz/corpus/$t"
  if [ "$mode" = replay ]; then
    echo "== fuzz_$t: replay of $(ls "$seeds" | wc -l) seeds"
    # A slow seed is reported as a slow unit, kept in the build, not where the replay was started.
    mkdir -p "$build/fuzz"
    "$exe" -runs=0 -artifact_prefix="$build/fuzz/replay-$t-" "$seeds" 2>&1 | tail -n 2 || status=1
  else
    work="$build/fuzz/corpus/$t"
    findings="$build/fuzz/findings/$t/"
    mkdir -p "$work" "$findings"
    echo "== fuzz_$t for ${mode}s"
    # One search of the optimiser on a fine grid over a large outline takes a few seconds under
    # the sanitizers; anything else that long is a hang.
    timeout=10
    [ "$t" = optimiser ] && timeout=60
    "$exe" -max_total_time="$mode" -max_len=65536 -timeout="$timeout" -rss_limit_mb=4096 -dict="$here/tests/fuzz/numbers.dict" \
      -artifact_prefix="$findings" -print_final_stats=1 "$work" "$seeds" >"$build/fuzz/$t.log" 2>&1 || status=1
    tail -n 12 "$build/fuzz/$t.log"
  fi
done
exit $status
