#!/usr/bin/env bash
# Starts the main window on the bundled sample log. A terminal without a display gets the
# command line's readable summary of the samples instead.
set -euo pipefail
bin=${1:-build/bin}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/lumbrevia" "$bin/kara01.dat"
fi
echo "No display here (DISPLAY is not set): the window needs one, e.g. 'xvfb-run -a $bin/lumbrevia'. The samples on the command line:"
exec "$bin/lumbrevia-cli" --summary "$bin"/kara0{1,2,3,4,5}.dat
