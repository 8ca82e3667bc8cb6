#!/usr/bin/env bash
# Runs the program on the bundled sample logs. Until the main window exists this is the
# command line, with a readable summary of each log.
set -euo pipefail
bin=${1:-build/bin}
exec "$bin/lumbrevia-cli" --summary "$bin"/kara0{1,2,3,4,5}.dat
