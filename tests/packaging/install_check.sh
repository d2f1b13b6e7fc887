#!/usr/bin/env bash
# Installs the build into a temporary prefix as `cmake --install` does for a user, checks that
# every desktop file is in its place and passes its validator, then builds the Debian package and
# lets lintian judge it. Prints what it checks, step by step.
set -euo pipefail
build=$1
version=$2 # the project's: the package, the man pages and the about box carry it

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FEHLER: $*" >&2; exit 1; }

echo "- cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/klimo-zazaver bin/klimoctl bin/klimobox-sim \
         share/applications/org.example.KlimoZazaver.desktop \
         share/metainfo/org.example.KlimoZazaver.metainfo.xml \
         share/mime/packages/org.example.KlimoZazaver.xml \
         share/man/man1/klimo-zazaver.1.gz share/man/man1/klimoctl.1.gz \
         share/man/man1/klimobox-sim.1.gz \
         share/doc/klimo-zazaver/copyright share/doc/klimo-zazaver/changelog.gz \
         share/icons/hicolor/scalable/apps/org.example.KlimoZazaver.svg \
         share/icons/hicolor/16x16/apps/org.example.KlimoZazaver.png \
         share/icons/hicolor/256x256/apps/org.example.KlimoZazaver.png \
         share/klimo-zazaver/klimo-zazaver.html; do
  [ -e "$prefix/$f" ] || fail "$f wurde nicht installiert"
  echo "  installed: $f"
done

echo "- desktop-file-validate"
desktop-file-validate "$prefix/share/applications/org.example.KlimoZazaver.desktop"
echo "- appstreamcli validate"
appstreamcli validate --no-net --no-color "$prefix/share/metainfo/org.example.KlimoZazaver.metainfo.xml"
echo "- the MIME entry maps *.kme and the file header to the event-file type"
python3 - "$prefix/share/mime/packages/org.example.KlimoZazaver.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
t = ET.parse(sys.argv[1]).getroot().find("m:mime-type", ns)
assert t.get("type") == "application/x-klimo-zazaver-events", t.get("type")
assert t.find("m:glob", ns).get("pattern") == "*.kme"
assert t.find("m:magic/m:match", ns).get("value") == "KlimoWatch"
PY
grep -q '^MimeType=application/x-klimo-zazaver-events;$' \
  "$prefix/share/applications/org.example.KlimoZazaver.desktop" || fail "MimeType fehlt"

echo "- the icons have the sizes their folders name"
for png in "$prefix"/share/icons/hicolor/*x*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  actual=$(identify -format '%wx%h' "$png")
  [ "$actual" = "$size" ] || fail "$png ist $actual groß"
done

echo "- the installed program finds its installed help"
grep -q 'id="hilfe-1005"' "$prefix/share/klimo-zazaver/klimo-zazaver.html" || fail "Hilfe ohne Startseite"

echo "- manual pages format without warnings, with and without a UTF-8 locale"
for page in "$prefix"/share/man/man1/*.1.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$(basename "$page"): $out"
  out=$(LC_ALL=C MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$(basename "$page") ohne UTF-8: $out"
  # In plain ASCII the page reads as under UTF-8 with the umlauts written out (ae, oe, ue), word
  # for word; lines wide enough that nothing is broken or hyphenated.
  ascii=$(LC_ALL=C MANWIDTH=2000 man -l "$page" 2>/dev/null | tr -s ' \n' '\n\n')
  utf8=$(LC_ALL=C.UTF-8 MANWIDTH=2000 man -l "$page" 2>/dev/null |
    sed 's/ä/ae/g; s/ö/oe/g; s/ü/ue/g; s/Ä/Ae/g; s/Ö/Oe/g; s/Ü/Ue/g; s/ß/ss/g; s/–/-/g; s/„/,,/g; s/“/"/g' |
    tr -s ' \n' '\n\n')
  [ "$ascii" = "$utf8" ] || fail "$(basename "$page") liest sich ohne UTF-8 anders"
  grep -q '[äöü]' <<<"$(LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null)" ||
    fail "$(basename "$page"): keine Umlaute unter UTF-8"
  zcat "$page" | grep -q "Klimo Zazaver $version" || fail "$(basename "$page"): nicht Version $version"
done

if command -v cpack >/dev/null && command -v lintian >/dev/null; then
  echo "- cpack -G DEB and lintian"
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
  deb=$(ls "$work"/deb/*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libqt6widgets6 qt6-translations-l10n xdg-utils; do
    grep -q "$package" <<<"$depends" || fail "Abhängigkeit von $package fehlt"
  done
  dpkg-deb -f "$deb" Recommends | grep -q qt6-wayland || fail "Empfehlung qt6-wayland fehlt"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Paketversion ist nicht $version"
  status=0
  lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v "running with root privileges" "$work/lintian.txt" || true
  [ $status -eq 0 ] || fail "lintian meldet Fehler oder Warnungen"
  echo "  $(basename "$deb"): lintian reports no errors or warnings"
fi
echo "Installation geprüft."
