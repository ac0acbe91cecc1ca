#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# tools/first-scan, the end of tools/install-and-scan, on a machine without
# plug-ins: the home and every format's folders empty. It must say where
# it looked, then scan the bundled example instead, in a table that keeps
# to COLUMNS.
# Usage: first-scan-test.sh <source dir> <build dir> <example folder>
set -euo pipefail
source=$1 build=$2 example=$3
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
# ombrel-scan leaves its list's index in the background after each run: one
# may still be written as the folder goes.
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT
mkdir -p "$work/home" "$work/empty" "$work/bin"

# Each format's variable, as --help names them, pointed at an empty folder.
# A format whose variable adds to the usual folders ("then") cannot be
# emptied so: the ombrel-scan on the PATH leaves it out.
help=$("$build/ombrel-scan" --help)
variables=()
while read -r variable; do
    variables+=("$variable=$work/empty")
done < <(sed -n 's/^  [a-z0-9]*: the folders in \([A-Z0-9_]*\) .*/\1/p' <<<"$help")
[ "${#variables[@]}" -ge 6 ] || fail "--help names ${#variables[@]} path variables"
formats=$(awk '/^  [a-z0-9]+: the folders in / { name = $1; next }
    name != "" && /^    else / { sub(":", "", name); list = list (list ? "," : "") name } { name = "" }
    END { print list }' <<<"$help")
printf '#!/bin/sh\nexec "%s" --format %s "$@"\n' "$build/ombrel-scan" "$formats" > "$work/bin/ombrel-scan"
chmod +x "$work/bin/ombrel-scan"
if out=$(env HOME="$work/home" "${variables[@]}" "$work/bin/ombrel-scan" --json --cache "$work/probe.json") \
    && ! grep -q '"total": 0' <<<"$out"; then
    echo "SKIP: this machine has plug-ins where no variable can hide them"
    exit 77
fi

status=0
out=$(env -u XDG_CACHE_HOME HOME="$work/home" COLUMNS=80 PATH="$work/bin:$PATH" "${variables[@]}" \
    "$source/tools/first-scan" "$example" 2>&1) || status=$?
echo "$out"
[ "$status" -eq 0 ] || fail "first-scan exited $status"
grep -q '^0 files: none' <<<"$out" || fail "no empty summary"
grep -q '^No plug-in found in the folders searched:' <<<"$out" || fail "does not say where it looked"
grep -q "^=== the bundled example instead: ombrel-scan $example\$" <<<"$out" || fail "did not fall back to the example"
grep -q '^Example Gain  ' <<<"$out" || fail "the example's row is missing"
grep -q '^1 file: 1 ok (1 scanned, 0 from the cache); 1 plug-in found$' <<<"$out" || fail "the example's summary"
# Both tables and the note keep to the width (the "===" lines name a path
# of this machine); characters counted, not bytes ("…").
export LC_ALL=C.UTF-8
wide=
while IFS= read -r line; do
    [ "${#line}" -le 80 ] || wide+=$'\n'$line
done < <(grep -v '^===' <<<"$out")
[ -z "$wide" ] || fail "lines wider than COLUMNS=80: $wide"
echo "PASS: an empty machine's first scan says where it looked and scans the example"
