#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Fetches real 32-bit x86 plug-ins for the tests: Debian's i386 builds of
# dpf-plugins-vst (VST 2) and of tap-plugins, lsp-plugins-ladspa (LADSPA)
# and hexter (DSSI), downloaded and unpacked (not installed) into
# <dest>/i386, each in the version of the installed 64-bit twin where there
# is one: a 32-bit build of the tests describes these, not the machine's
# 64-bit ones. When that is impossible (no network, no i386 packages known
# to apt) it says so and succeeds: the tests that need the plug-ins then skip.
# Usage: fetch-plugins.sh <dest>
set -uo pipefail
dest=$1
packages=(dpf-plugins-vst tap-plugins lsp-plugins-ladspa hexter)
[ "$(cat "$dest/i386/fetched" 2>/dev/null)" = "${packages[*]}" ] && { echo "already fetched: $dest/i386"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
download() { (cd "$work" && apt-get download "$1") >>"$work/log" 2>&1; }
fetched=1
for package in "${packages[@]}"; do
    # The twin's version where the mirror still has it, else the current one.
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) && download "$package:i386=$version" \
        || download "$package:i386" || fetched=0
done
if [ "$fetched" = 1 ]; then
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$work/i386" || fetched=0
    done
fi
if [ "$fetched" = 1 ]; then
    echo "${packages[*]}" >"$work/i386/fetched"
    mkdir -p "$dest" && rm -rf "$dest/i386" && mv "$work/i386" "$dest/i386"
    echo "fetched ${packages[*]} (i386) into $dest/i386"
else
    cat "$work/log"
    echo "SKIP: cannot fetch the i386 builds of ${packages[*]}; the tests of real 32-bit plug-ins skip"
fi
