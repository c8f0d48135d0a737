#!/usr/bin/env bash
# The desktop entry, as the build writes it from its template and the language tables, passes the
# desktop's own check and names and describes the program in every language of the list, before
# and after scripts/install-desktop puts it into a user's data folder for a copy installed under an
# awkward path; the icons go with it, and scripts/uninstall takes both away.
#   desktop_entry_test.sh SOURCE_DIR ICONS_DIR BUILT_ENTRY
set -euo pipefail
source=$1
icons=$2
built=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/deps installs it)"

entry=org.tovanel.Tovanel.desktop
[ -s "$built" ] || fail "no built entry at $built"
desktop-file-validate "$built" || fail "the built entry"
grep -qx 'StartupWMClass=Tovanel' "$built" || fail "StartupWMClass"
grep -q '[{}]' "$built" && fail "a template key is left in the entry: $(grep '[{}]' "$built")"
# Each language of the list, by the locale the desktop knows it by.
languages=$(python3 -c 'import json,sys; print(sum(1 for l in json.load(open(sys.argv[1]))["languages"] if not l.get("source")))' \
  "$source/resources/lang/languages.json")
for key in Name GenericName Comment; do
  grep -q "^$key=." "$built" || fail "no $key"
  given=$(grep -c "^$key\[[a-z][a-z]\(_[A-Z][A-Z]\)\?\]=." "$built")
  [ "$given" -eq "$languages" ] || fail "$key in $given languages, not in all $languages"
done
grep -qx 'GenericName\[de\]=Bildschirmassistent' "$built" || fail "the German GenericName"
grep -qx 'Comment\[zh_CN\]=.*AI.*' "$built" || fail "the Simplified Chinese Comment"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a \"copy\" for \$HOME at 100%"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons"
cp "$built" "$prefix/share/applications/$entry"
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
