#!/usr/bin/python3
"""pseudo-translate.py SOURCE.ts OUT.ts: a pseudo-translation of every source
text of SOURCE.ts, for the tests: each text in brackets, its letters accented,
padded with tildes to about a third longer, with %1, %n, %% and & accelerators
kept as they are, so a text shown without translation stands out as plain
English."""
import re
import sys
import xml.etree.ElementTree as ET

ACCENTED = dict(zip(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "åƀçđéƒĝĥîĵķĺɱñøþǫŕšŧûṽŵẋýžÅƁÇÐÉƑĜĤÎĴĶĹṀÑØÞǪŔŠŦŬṼŴẊÝŽ"))
# Placeholders (%1, %n, %L1, %%), accelerators (&x, &&) and HTML entities stay whole.
KEEP = re.compile(r"%L?\d+|%n|%%|&&|&[A-Za-z]|&[a-z]+;|\\[nt]")


def pseudo(text):
    out, pos = [], 0
    for m in KEEP.finditer(text):
        out.append("".join(ACCENTED.get(c, c) for c in text[pos:m.start()]))
        out.append(m.group(0))
        pos = m.end()
    out.append("".join(ACCENTED.get(c, c) for c in text[pos:]))
    body = "".join(out)
    pad = max(1, (len(text) + 2) // 3)
    return "[" + body + " " + "~" * pad + "]"


def main():
    source, target = sys.argv[1:3]
    tree = ET.parse(source)
    root = tree.getroot()
    root.set("language", "en_XA")
    for message in root.iter("message"):
        text = message.findtext("source") or ""
        translation = message.find("translation")
        translation.attrib.pop("type", None)
        forms = translation.findall("numerusform")
        if forms:
            for form in forms:
                form.text = pseudo(text)
        else:
            translation.text = pseudo(text)
    tree.write(target, encoding="utf-8", xml_declaration=True)


main()
