#!/usr/bin/env bash
# The command-line tests that need permissions to refuse something skip themselves under the
# superuser, who may read and write everything (their shell would drop an effective user id of
# the test's own). Run as the superuser (as in CI), this runs them once more as the unprivileged
# user "nobody"; otherwise they have run already and this is skipped (77).
#   unprivileged.sh BIN_DIR
set -euo pipefail
bin=$1
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  exit 77
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp QT_QPA_PLATFORM=offscreen)
if ! "${as_nobody[@]}" test -x "$bin/test_cli"; then
  echo "the unprivileged user cannot reach $bin"
  exit 77
fi
"${as_nobody[@]}" "$bin/test_cli" \
  --gtest_filter='Cli.UnreadableSettingsAndPatternsAreFaulty:Cli.AFailedDrawingWriteLeavesTheFileThatWasThere'
