#!/usr/bin/env bash
# Fails when a text for people in app/, ui/, cli/, agent/, usecase/, base/, fleet/, store/,
# cardlist/, transfer/ or Logic/ is missing from the .ts files of translations/
# (lupdate run into a copy of each finds it), when a text they hold is no longer in
# the code, or when a language has a message left unfinished. Lists each such text
# with its context.
#   --update   brings the .ts files up to date instead (new texts come in unfinished)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
lupdate=/usr/lib/qt6/bin/lupdate
sources=(app ui cli agent usecase base fleet store cardlist transfer Logic)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "${1:-}" = --update ]; then
  "$lupdate" -silent -no-obsolete -locations none -I "$here" "${sources[@]}" -ts translations/kestrovane_*.ts
  exit 0
fi
status=0
for ts in translations/kestrovane_*.ts; do
  copy=$scratch/$(basename "$ts")
  cp "$ts" "$copy"
  "$lupdate" -silent -locations none -I "$here" "${sources[@]}" -ts "$copy" >"$scratch/lupdate.log" 2>&1 ||
    { cat "$scratch/lupdate.log" >&2; exit 1; }
  /usr/bin/python3 - "$ts" "$copy" <<'PY' || status=1
import sys
import xml.etree.ElementTree as ET

kept, updated = sys.argv[1:3]


def messages(path):
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            found[(name, message.findtext("source"))] = translation.get("type", "")
    return found


before, after = messages(kept), messages(updated)
problems = []
for key, kind in sorted(after.items()):
    if key not in before:
        problems.append("not in the file: %s %r" % key)
    elif kind in ("vanished", "obsolete"):
        problems.append("no longer in the code: %s %r" % key)
    elif kind == "unfinished":
        problems.append("not translated: %s %r" % key)
if problems:
    print("%s:" % kept, file=sys.stderr)
    for p in problems:
        print("  " + p, file=sys.stderr)
    sys.exit(1)
PY
done
[ "$status" -eq 0 ] && echo "Translations: every text of the code is in translations/, and translated."
exit "$status"
