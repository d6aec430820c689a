#!/usr/bin/env bash
# The Debian package as a player and a packager meet it: built from BUILD_DIR by
# scripts/package.sh, installed with apt-get, played headless from an unrelated folder,
# checked by desktop-file-validate, appstreamcli and lintian, then removed.
# Needs root (apt-get); exits 77 (skipped) otherwise, or when a citygame package is already
# installed (it is not ours to remove). One machine-wide lock keeps parallel runs apart.
set -euo pipefail
build="$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
exec 9>/var/lock/citygame-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' citygame 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: a citygame package is already installed here"
  exit 77
fi

work="$(mktemp -d)"
export DEBIAN_FRONTEND=noninteractive
remove() {
  apt-get remove -y --purge -o DPkg::Lock::Timeout=600 citygame >"$work/remove.log" 2>&1 || cat "$work/remove.log"
  rm -rf "$work"
}
trap remove EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

deb="$("$source_dir/scripts/package.sh" "$build" "$work/out" 2>"$work/package.log" | tail -n 1)" ||
  { cat "$work/package.log"; fail "scripts/package.sh"; }
[ -f "$deb" ] || { cat "$work/package.log"; fail "no package written"; }
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q "fonts-dejavu-core" || fail "the font is not a dependency"
! dpkg-deb -c "$deb" | grep -qi '\.ttf$' || fail "the package ships a font file"

(cd "$(dirname "$deb")" && apt-get install -y -o DPkg::Lock::Timeout=600 "./$(basename "$deb")") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install"; }

exe=/usr/games/citygame
[ -x "$exe" ] || fail "$exe is not installed"
version="$(dpkg-query -W -f='${Version}' citygame)"
[ "$("$exe" --version)" = "citygame $version" ] || fail "--version prints '$("$exe" --version)', not 'citygame $version'"

# Played from an unrelated folder with a fresh home: the data must come from the install.
mkdir -p "$work/elsewhere"
status=0
(cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
   XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" \
   "$exe" --headless --seconds 30 --quiet >"$work/report.txt" 2>"$work/stderr.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$work/report.txt" "$work/stderr.txt"; fail "the installed game exited with $status"; }
for line in "frames simulated: 1800 (30.0 simulated seconds)" "error log lines: 0" "save store: $work/home/data/citygame/prefs.db"; do
  grep -qF "$line" "$work/report.txt" || { cat "$work/report.txt"; fail "the report lacks '$line'"; }
done
echo "headless session: $(grep -F 'frames simulated' "$work/report.txt" | sed 's/^ *//')"

for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -f "/usr/share/icons/hicolor/$size/apps/citygame.png" ] || fail "no $size icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/citygame.svg ] || fail "no scalable icon"
man -w citygame >/dev/null 2>&1 || [ -f /usr/share/man/man6/citygame.6.gz ] || fail "no manual page"

desktop=(/usr/share/applications/*citygame*.desktop)
metainfo=(/usr/share/metainfo/*citygame*.metainfo.xml)
echo "desktop-file-validate ${desktop[0]}:"
desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate"
grep -q "^Icon=citygame$" "${desktop[0]}" || fail "the desktop entry names another icon"
echo "appstreamcli validate ${metainfo[0]}:"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"
echo "lintian $(basename "$deb"):"
lint=0
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || lint=$?
grep -v "running with root privileges" "$work/lintian.txt" || true
[ "$lint" -eq 0 ] || fail "lintian reports errors"

remove
trap - EXIT
[ ! -e "$exe" ] || fail "$exe is still there after removing the package"
echo "installed, played, validated and removed"
