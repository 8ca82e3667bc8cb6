#!/usr/bin/env bash
# The window on a real X server without a window manager (Xvfb and the xcb platform, not the
# offscreen one the widget tests use): started in a copy of the program folder on each sample,
# it shows its start-up drawing, saves its picture and writes GR_TEMP.JWC in its working folder,
# and that file is the one the command line writes for the same log and settings.
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin"/lumbrevia "$bin"/lumbrevia-cli "$bin"/Lumbrevia.ini "$bin"/Lumbrevia.ptn "$bin"/kara0?.dat "$work"/
if [ -d "$bin/lib" ]; then cp -r "$bin/lib" "$work/"; fi
export XDG_RUNTIME_DIR="$work/rt"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
status=0
for n in 1 2 3 4 5; do
  log="kara0$n.dat"
  rm -f "$work/GR_TEMP.JWC" "$work/shot.png"
  (cd "$work" && QT_QPA_PLATFORM=xcb xvfb-run -a ./lumbrevia --screenshot shot.png "$log" >/dev/null 2>"$work/err.txt") || {
    echo "$log: the window did not start on Xvfb"; cat "$work/err.txt"; status=1; continue; }
  if [ ! -s "$work/shot.png" ] || [ ! -s "$work/GR_TEMP.JWC" ]; then
    echo "$log: no picture or no GR_TEMP.JWC"; status=1; continue
  fi
  (cd "$work" && ./lumbrevia-cli --jwc cli.jwc "$log" >/dev/null)
  if ! cmp -s "$work/GR_TEMP.JWC" "$work/cli.jwc"; then
    echo "$log: the window's GR_TEMP.JWC differs from the command line's"; status=1; continue
  fi
  echo "$log: ok"
done

# On the same server, a running window with its caption as given (no program name appended),
# and a later start that hands it a log.
cat >"$work/handoff.sh" <<'SCRIPT'
set -u
cd "$1"
./lumbrevia --status-file status.txt >/dev/null 2>&1 &
first=$!
for _ in $(seq 100); do [ -s status.txt ] && break; sleep 0.1; done
titles=$(xwininfo -root -tree 2>/dev/null | grep -o '"Lumbrevia[^"]*"' || true)
./lumbrevia kara03.dat >/dev/null 2>&1
code=$?
sleep 0.2
kill "$first" 2>/dev/null; wait "$first" 2>/dev/null
echo "$titles" >titles.txt
echo "$code" >code.txt
SCRIPT
rm -f "$work/status.txt"
if command -v xwininfo >/dev/null; then
  (QT_QPA_PLATFORM=xcb xvfb-run -a bash "$work/handoff.sh" "$work") || true
  if ! grep -qx '"Lumbrevia（フォームのクリックで表示更新，部材中央のクリックで丸身表示）  2012/10/03版"' "$work/titles.txt"; then
    echo "the main window's caption on Xvfb: $(cat "$work/titles.txt")"; status=1
  elif [ "$(cat "$work/code.txt")" != 0 ] || ! grep -qx 'status0= 原木: kara03.dat' "$work/status.txt"; then
    echo "a hand-off on Xvfb: exit $(cat "$work/code.txt"), $(cat "$work/status.txt")"; status=1
  else
    echo "caption and hand-off on Xvfb: ok"
  fi
fi
exit $status
