#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Compares ombrel-scan --json documents of the same plug-ins' Linux and
Windows builds, field by field, and prints Markdown tables: one row per
plug-in, format and word size, then one row per field with the values
where they differ.
Usage: compare.py <linux.json> <windows.json> [<windows.json>...]
A Windows document's name (win64.json, win32.json) is its column label."""
import json
import os
import sys
from collections import OrderedDict

# Where a plug-in lies and what it was built as, not what it is.
PLACES = {"file", "bundle", "path", "binary", "bridgeTarget"}
ABSENT = "(absent)"


def key_of(path):
    """ZamComp-vst.so and ZamComp-vst.dll, ZamComp.vst3 bundles, ZamComp.clap
    files: the same plug-in by its file name without suffix."""
    return os.path.splitext(os.path.basename(path.rstrip("/")))[0]


def load(path):
    """{(format, key): result} of a --json document."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    results = {}
    for result in document.get("plugins", []):
        results[(result.get("format", "?"), key_of(result["path"]))] = result
    return results


def shown(value):
    if value is None:
        return ABSENT
    text = json.dumps(value, ensure_ascii=False) if not isinstance(value, str) else value
    return text.replace("|", "\\|")


def bridge_order(hex_id):
    """A VST 3 class ID's 32 hex digits with bytes 0-3, 4-5 and 6-7 reversed:
    how a bridge hands a Windows ID to a Linux host, applied to a Linux ID."""
    if len(hex_id) != 32:
        return None
    b = [hex_id[i:i + 2] for i in range(0, 32, 2)]
    return "".join(b[3::-1] + b[5:3:-1] + b[7:5:-1] + b[8:])


def fields(result):
    """(index, field) -> value of a result's descriptions, with its outcome."""
    values = {(None, "outcome"): result.get("outcome")}
    for number, description in enumerate(result.get("descriptions", [])):
        for field, value in description.items():
            if field not in PLACES:
                values[(description.get("index", number), field)] = value
    return values


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    linux = load(argv[1])
    sides = [(os.path.splitext(os.path.basename(p))[0], load(p)) for p in argv[2:]]
    per_field = OrderedDict()  # field -> [same, differs, {(linux, windows): [labels]}]
    print("| plug-in | format | build | outcome (Linux / Windows) | fields same | fields that differ |")
    print("|---|---|---|---|---:|---|")
    for (format_, key), lin in sorted(linux.items()):
        for label, results in sides:
            win = results.get((format_, key))
            if win is None:
                print(f"| {key} | {format_} | {label} | {lin.get('outcome')} / not scanned | | |")
                continue
            a, b = fields(lin), fields(win)
            same, differ = 0, []
            for slot in sorted(set(a) | set(b), key=lambda s: (s[0] is not None, s[0] or 0, s[1])):
                field = slot[1]
                entry = per_field.setdefault(field, [0, 0, OrderedDict()])
                if a.get(slot) == b.get(slot):
                    same += 1
                    entry[0] += 1
                else:
                    differ.append(field)
                    entry[1] += 1
                    lin_value, win_value = shown(a.get(slot)), shown(b.get(slot))
                    # The framework wrote the same raw bytes on both systems.
                    same_bytes = field == "id" and format_ == "vst3" and bridge_order(lin_value) == win_value
                    pair = (lin_value, win_value, " = the Linux bytes in bridge order" if same_bytes else "")
                    entry[2].setdefault(pair, []).append(f"{key} {format_} {label}")
            print(f"| {key} | {format_} | {label} | {lin.get('outcome')} / {win.get('outcome')} "
                  f"| {same} | {', '.join(differ) or '-'} |")
    print()
    print("| field | same | differs | Linux value → Windows value (where) |")
    print("|---|---:|---:|---|")
    for field, (same, differs, pairs) in per_field.items():
        where = "; ".join(
            f"`{lin}` → `{win}`{note} ({', '.join(labels) if len(labels) <= 3 else f'{len(labels)} builds'})"
            for (lin, win, note), labels in pairs.items())
        print(f"| {field} | {same} | {differs} | {where or '-'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
