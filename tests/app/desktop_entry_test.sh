#!/usr/bin/env bash
# The desktop entry passes the desktop's own check, before and after scripts/install-desktop puts
# it into a user's data folder for a copy installed under an awkward path; the icons go with it,
# and scripts/uninstall takes both away.
#   desktop_entry_test.sh SOURCE_DIR ICONS_DIR
set -euo pipefail
source=$1
icons=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/deps installs it)"

entry=org.tovanel.Tovanel.desktop
desktop-file-validate "$source/resources/desktop/$entry" || fail "the entry in the sources"
grep -qx 'StartupWMClass=Tovanel' "$source/resources/desktop/$entry" || fail "StartupWMClass"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a \"copy\" for \$HOME at 100%"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons"
cp "$source/resources/desktop/$entry" "$prefix/share/applications/"
cp -r "$icons/hicolor" "$prefix/share/icons/"
export XDG_DATA_HOME="$work/data"

"$source/scripts/install-desktop" "$prefix"
installed="$XDG_DATA_HOME/applications/$entry"
desktop-file-validate "$installed" || fail "the installed entry"
exec_line=$(grep '^Exec=' "$installed")
expected="Exec=\"$work/a \\\\\"copy\\\\\" for \\\\\$HOME at 100%%/bin/tovanel\""
[ "$exec_line" = "$expected" ] || fail "Exec is $exec_line, expected $expected"
for side in 16 22 24 32 48 64 128 256 512; do
  [ -s "$XDG_DATA_HOME/icons/hicolor/${side}x${side}/apps/org.tovanel.Tovanel.png" ] || fail "no ${side} pixel icon"
done
grep -q '<svg' "$XDG_DATA_HOME/icons/hicolor/scalable/apps/org.tovanel.Tovanel.svg" || fail "no scalable icon"

"$source/scripts/uninstall" >/dev/null
[ ! -e "$installed" ] || fail "the entry is still there after uninstall"
left=$(find "$XDG_DATA_HOME/icons" -name 'org.tovanel.Tovanel.*' | wc -l)
[ "$left" -eq 0 ] || fail "$left icons are still there after uninstall"
echo "passed"
