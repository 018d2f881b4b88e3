#!/usr/bin/env bash
# Refreshes the desktop programs' catalogues (src/qtgui/translations/*.ts) from
# the sources of src/qtgui: new texts join as unfinished, translations already
# made are kept, texts that left the sources are dropped. The Polish texts of
# the code are the source language. Run from anywhere; lupdate comes from
# qttools5-dev-tools (LUPDATE overrides it).
# Polish keeps a catalogue of its own with only the messages that take a
# count (%n): their plural forms, which the source text holds only one of.
# Usage: tools/update-translations.sh [LANG...]   (default: en uk ru pl)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/src/qtgui
out=$src/translations
lupdate=${LUPDATE:-lupdate}
list=$(mktemp)
trap 'rm -f "$list"' EXIT
# The library's sources and forms, and those of the programs built over it
# (src/rezede); the tests and fuzz targets carry no user texts.
programs=()
for p in "$root/src/rezede" "$root/src/activator" "$root/src/morvelan-tolvoConfiguration"; do
  [ -d "$p" ] && programs+=("$p")
done
find "$src" "${programs[@]}" -path "$src/tests" -prune -o -path "$src/fuzz" -prune -o -path "$root/src/rezede/tests" \
  -prune -o -path "$root/src/morvelan-tolvoConfiguration/fuzz" \
  -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' \) -print | LC_ALL=C sort >"$list"
mkdir -p "$out"
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(en uk ru pl)
for lang in "${langs[@]}"; do
  # The catalogues name their language with its country where it has one.
  only=()
  case "$lang" in
    uk) target=uk_UA ;;
    ru) target=ru_RU ;;
    pl) target=pl_PL only=(-pluralonly) ;;
    *) target=$lang ;;
  esac
  "$lupdate" -silent -I "$src" -I "$root" -I "$root/src" -no-obsolete -locations relative -source-language pl_PL \
    -target-language "$target" "${only[@]}" \
    @"$list" -ts "$out/morvelan_$lang.ts"
done
