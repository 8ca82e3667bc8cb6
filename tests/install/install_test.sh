#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses the installed program as a user would: the
# command line on a sample from another folder, quiet on standard error; the launcher and the
# file type as the desktop reads them; the settings of a program folder that may not be written,
# read from the user's configuration folder once there; the window started by the launcher's
# command. Run by ctest with the build folder as its argument.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
prog=$prefix/lib/lumbrevia
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/lumbrevia bin/lumbrevia-cli lib/lumbrevia/lumbrevia lib/lumbrevia/lumbrevia-cli \
  lib/lumbrevia/Lumbrevia.ini lib/lumbrevia/Lumbrevia.ptn lib/lumbrevia/kara0{1,2,3,4,5}.dat \
  share/applications/lumbrevia.desktop share/icons/hicolor/scalable/apps/lumbrevia.svg \
  share/mime/packages/lumbrevia.xml share/lumbrevia/mime/lumbrevia-dat.xml; do
  [ -e "$prefix/$f" ] || fail "the installation lacks $f"
done
cmp -s "$build/bin/Lumbrevia.ini" "$prog/Lumbrevia.ini" || fail "the shipped settings differ from the build's"
# The program's libraries come from its own folder, not from the build tree.
# (ldd's list is read whole before it is searched: a search that stops at its first match would
# cut ldd off, and under pipefail that counts as a failure.)
for program in lumbrevia lumbrevia-cli; do
  libs=$(ldd "$prog/$program")
  grep -q "not found" <<<"$libs" && fail "a library of $program is not found"
  grep liblumbrevia <<<"$libs" | grep -qv "$prog/lib/" && fail "$program uses a library outside its folder"
done
grep -q "$prog/lib/liblumbrevia_app.so" <<<"$(ldd "$prog/lumbrevia")" || fail "the window's own library is not the installed one"
# The command line's drawing module, loaded only when it draws, is installed beside them.
[ -e "$prog/lib/liblumbrevia_cli_drawing.so" ] || fail "the installation lacks the command line's drawing module"
libs=$(ldd "$prog/lib/liblumbrevia_cli_drawing.so")
grep -q "not found" <<<"$libs" && fail "a library of the drawing module is not found"
grep liblumbrevia <<<"$libs" | grep -qv "$prog/lib/" && fail "the drawing module uses a library outside its folder"

# The command line from another folder prints what the build's prints, and nothing on stderr.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
"$prefix/bin/lumbrevia-cli" "$prog/kara01.dat" "$prog/kara03.dat" >installed.json 2>err.txt ||
  fail "the installed command line failed: $(cat err.txt)"
"$build/bin/lumbrevia-cli" "$prog/kara01.dat" "$prog/kara03.dat" >built.json
cmp -s installed.json built.json || fail "the installed command line prints other results than the build's"
[ -s err.txt ] && fail "standard error is not empty: $(cat err.txt)"
env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen "$prefix/bin/lumbrevia-cli" --png a.png --svg a.svg \
  "$prog/kara02.dat" >/dev/null 2>err.txt || fail "drawing failed: $(cat err.txt)"
[ -s err.txt ] && fail "drawing a picture speaks on standard error: $(cat err.txt)"
[ -s a.png ] && [ -s a.svg ] || fail "no pictures"

# The launcher and the file type as the desktop reads them.
desktop=$prefix/share/applications/lumbrevia.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
grep -q '^Name\[ja\]=' "$desktop" && grep -q '^Name=' "$desktop" || fail "the launcher needs a Japanese and an English name"
grep -q '^MimeType=application/x-lumbrevia-log;$' "$desktop" || fail "the launcher claims other file types"
python3 - "$prefix/share/mime/packages/lumbrevia.xml" "$prefix/share/lumbrevia/mime/lumbrevia-dat.xml" \
  "$prefix/share/icons/hicolor/scalable/apps/lumbrevia.svg" <<'PY' || fail "the file type or icon files"
import sys, xml.etree.ElementTree as ET
ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
installed, optin, icon = (ET.parse(p).getroot() for p in sys.argv[1:4])
# Installed, the type claims no file by its name: .dat belongs to many programs.
assert installed.find(ns + "mime-type").get("type") == "application/x-lumbrevia-log"
assert not list(installed.iter(ns + "glob"))
# The user's opt-in adds the glob.
assert [g.get("pattern") for g in optin.iter(ns + "glob")] == ["*.dat"]
assert icon.tag == "{http://www.w3.org/2000/svg}svg"
PY

# A program folder that may not be written, used by a user who may not write it: the settings
# come from the user's configuration folder once a file is there, else from the shipped file.
# The super-user may write anywhere; the checks then run as the unprivileged user nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "setpriv missing: the read-only checks are left out"; exit 0; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod -R a-w "$prog"
home=$work/home
mkdir -p "$home/config/Lumbrevia"
chmod -R 777 "$home"
run_user() { (cd "$home" && env HOME="$home" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen "${as_user[@]}" "$@"); }

run_user "$prefix/bin/lumbrevia-cli" "$prog/kara01.dat" >user.json 2>err.txt || fail "read-only, shipped settings: $(cat err.txt)"
cmp -s user.json <(head -1 built.json) || fail "without a user's file the shipped settings are read"
# The user's own file: the shipped one with 丸身許容% (line 8) at 10 instead of 5.
LC_ALL=C sed '8s/^5  /10 /' "$prog/Lumbrevia.ini" >"$home/config/Lumbrevia/Lumbrevia.ini"
cmp -s "$prog/Lumbrevia.ini" "$home/config/Lumbrevia/Lumbrevia.ini" && fail "the user's file was not made"
run_user "$prefix/bin/lumbrevia-cli" "$prog/kara01.dat" >user.json 2>err.txt || fail "read-only, user's settings: $(cat err.txt)"
"$build/bin/lumbrevia-cli" --settings "$home/config/Lumbrevia/Lumbrevia.ini" "$prog/kara01.dat" >expected.json
cmp -s user.json expected.json || fail "the user's settings file is not the one read"
cmp -s user.json <(head -1 built.json) && fail "the user's settings change nothing: the check proves nothing"
# A writable program folder keeps its own file, whatever the user's folder holds.
chmod -R u+w "$prog"
env XDG_CONFIG_HOME="$home/config" "$prefix/bin/lumbrevia-cli" "$prog/kara01.dat" >own.json
cmp -s own.json <(head -1 built.json) || fail "a writable program folder reads the user's file"
chmod -R a-w "$prog"

# The window, started by the launcher's command, runs from the read-only folder.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
eval "program=(${exec_line% %f})"
run_user env XDG_DATA_HOME="$home/data" "${program[@]}" --screenshot "$home/window.png" "$prog/kara02.dat" 2>/dev/null ||
  fail "the window did not start"
[ -s "$home/window.png" ] || fail "no picture of the window"
# It works in a folder of its own, the user's data folder, where its drawing file goes.
[ -s "$home/data/Lumbrevia/GR_TEMP.JWC" ] || fail "the launcher's window wrote no GR_TEMP.JWC in the user's data folder"
[ -e "$home/GR_TEMP.JWC" ] && fail "the launcher's window wrote GR_TEMP.JWC into the home folder"
echo "install test passed"
