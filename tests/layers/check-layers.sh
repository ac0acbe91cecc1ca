#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Fails when a layer includes a header of a layer above it or beside it.
# Allowed: scanner -> probe, store, contract; probe -> contract;
# store -> contract; launcher -> contract (the scan server's frames too);
# embed -> launcher/library and launcher/core only;
# scanserver -> scanner, contract; contract -> nothing of ours; a format's
# folder in probe/ -> probe/formatdescriber.h, never the describers' table; a route's
# folder in scanserver/ (wine/) is included by the route table
# (scanserver/routes.cpp) alone, so the server names no route.
# winprobe (Windows, no Qt) -> exactly the plain files listed below (each
# format's conversation, written once in probe/), which include no Qt and
# nothing outside the list.
# Inside launcher/: ombrel-scan -> watch -> library -> files, cache, run,
# report -> core; files, run -> wine; cache -> files (file stamps); hosts (the
# hosts served from the list, a folder each) -> library, files, cache, report,
# core, used by watch and ombrel-scan, each host apart from the others and the
# engines naming none; and the scan runner knows only the
# slot interface, never a slot's implementation or a process API.
# Qtractor's helper: qtractor-helper -> hosts/qtractor -> library, files, cache, report, core.
set -uo pipefail
cd "$1"

# folder: the folders it must not include from
declare -A forbidden=(
    [contract]="scanner probe store launcher scanserver embed"
    [probe]="scanner store launcher embed"
    [store]="scanner probe launcher embed"
    [scanner]="launcher scanserver embed"
    [launcher]="scanner probe store scanserver embed"
    [embed]="scanner probe store scanserver launcher/files launcher/cache launcher/run launcher/report launcher/ombrel-scan launcher/hosts"
    [launcher/core]="launcher/files launcher/cache launcher/run launcher/report launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/wine]="launcher/files launcher/cache launcher/run launcher/report launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/files]="launcher/cache launcher/run launcher/report launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/cache]="launcher/run launcher/report launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/run]="launcher/files launcher/cache launcher/report launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/report]="launcher/files launcher/cache launcher/run launcher/library launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/library]="launcher/ombrel-scan launcher/watch launcher/hosts"
    [launcher/watch]="launcher/ombrel-scan launcher/run"
    [launcher/hosts]="launcher/ombrel-scan launcher/watch launcher/run launcher/wine"
    [launcher/ombrel-scan]="launcher/run"
    [launcher/hosts/qtractor]="launcher/run launcher/watch launcher/wine launcher/ombrel-scan launcher/qtractor-helper"
    [launcher/qtractor-helper]="launcher/run launcher/watch launcher/wine launcher/ombrel-scan launcher/cache launcher/files"
    [scanserver]="launcher probe store embed"
    [winprobe]="scanner store launcher scanserver embed"
)
status=0
for layer in "${!forbidden[@]}"; do
    for other in ${forbidden[$layer]}; do
        if hits=$(grep -rnE "^#include \"$other/" "$layer" --include='*.h' --include='*.cpp'); then
            echo "$layer includes $other:"
            echo "$hits"
            status=1
        fi
    done
done
# A route's folder in the scan server: only the route table reaches it.
for folder in scanserver/*/; do
    folder=${folder%/}
    route=${folder#scanserver/}
    if hits=$(grep -rnE "^#include \"(scanserver/)?$route/" scanserver --include='*.h' --include='*.cpp' \
        | grep -vE "^($folder/|scanserver/routes\.cpp:)"); then
        echo "scanserver/ includes $folder outside it and the route table (routes.cpp):"
        echo "$hits"
        status=1
    fi
done
# The hosts' engines (launcher/hosts/*.h, *.cpp) name no host: only the row
# of served hosts (servedhosts.cpp) reaches a host's folder; and a host's
# folder reaches no other host's.
if hits=$(grep -nE '^#include "launcher/hosts/[^/"]+/' launcher/hosts/*.h launcher/hosts/*.cpp \
    | grep -v '^launcher/hosts/servedhosts\.cpp:'); then
    echo "an engine of launcher/hosts/ includes a host's folder:"
    echo "$hits"
    status=1
fi
for folder in launcher/hosts/*/; do
    folder=${folder%/}
    if hits=$(grep -rnE '^#include "launcher/hosts/[^/"]+/' "$folder" --include='*.h' --include='*.cpp' \
        | grep -vE "^$folder/[^:]*:[0-9]+:#include \"$folder/"); then
        echo "$folder includes another host's folder:"
        echo "$hits"
        status=1
    fi
done
# A format's folder in probe/ implements the describer's signature
# (probe/formatdescriber.h); the table of formats (probe/describers.h) sits
# above them all, so no format includes it.
if hits=$(grep -rnE '^#include "(probe/)?(\.\./)?describers\.h"' probe/*/ --include='*.h' --include='*.cpp'); then
    echo "a format's folder in probe/ includes the describers' table (probe/describers.h):"
    echo "$hits"
    status=1
fi
# The runner and the slot interface: no process, no implementation.
if hits=$(grep -nE '#include (<QProcess|<sys/|<unistd|<csignal|"launcher/run/(processslot|sandbox))|\b(fork|kill|waitpid)\(' \
    launcher/run/scanrunner.* launcher/run/scanslot.h launcher/run/scanverdict.*); then
    echo "the runner names a process API or a slot implementation:"
    echo "$hits"
    status=1
fi
# What the Windows probe shares with the Linux scanner: every file it
# includes or builds from outside winprobe/ is here, and everything here it
# includes or builds.
shared=(
    contract/outcomecodes.h contract/checkrules.h
    probe/plaindescription.h probe/plainjson.h probe/plainjson.cpp probe/plaintext.h probe/plaintext.cpp
    probe/clap/clapabi.h probe/clap/claphost.h probe/clap/claphost.cpp probe/clap/entryscan.h
    probe/clap/entryscan.cpp probe/clap/clapcheck.h probe/clap/clapcheck.cpp
    probe/vst2/vst2abi.h probe/vst2/hostcallback.h probe/vst2/hostcallback.cpp probe/vst2/effectscan.h
    probe/vst2/effectscan.cpp probe/vst2/vst2details.h probe/vst2/vst2details.cpp probe/vst2/vst2check.h
    probe/vst2/vst2check.cpp probe/vst2/vst2processhost.h probe/vst2/vst2processhost.cpp
    probe/vst3/vst3abi.h probe/vst3/classinfo.h probe/vst3/classinfo.cpp probe/vst3/hostapplication.h
    probe/vst3/hostapplication.cpp probe/vst3/modulescan.h probe/vst3/modulescan.cpp probe/vst3/vst3check.h
    probe/vst3/vst3check.cpp
    probe/check/checkresult.h probe/check/checkresult.cpp probe/check/checkedplugin.h probe/check/runcheck.cpp
    probe/check/blocktimer.h probe/check/blocktimer.cpp probe/check/checkwatch.h probe/check/checkwatch.cpp
    probe/check/floatmode.h probe/check/sampleclass.h probe/check/sampleclass.cpp probe/check/testsignal.h
    probe/check/testsignal.cpp
)
declare -A isShared=() used=()
for file in "${shared[@]}"; do isShared[$file]=1; done
# The files of the tree a file includes: "x.h" beside it first, else from the root.
includesOf() {
    local name
    grep -hoE '^#include "[^"]+"' "$1" | sed -E 's/^#include "(.*)"$/\1/' | while read -r name; do
        if [ -f "$(dirname "$1")/$name" ]; then
            realpath --relative-to=. "$(dirname "$1")/$name"
        else
            echo "$name"
        fi
    done
}
for file in winprobe/*.h winprobe/*.cpp "${shared[@]}"; do
    [ -f "$file" ] || { echo "the Windows probe's shared list names $file, which is not there"; status=1; continue; }
    for included in $(includesOf "$file"); do
        case "$included" in winprobe/*) continue ;; esac
        used[$included]=1
        [ -n "${isShared[$included]:-}" ] || { echo "$file (built into the Windows probe) includes $included, not a shared file"; status=1; }
    done
    case "$file" in winprobe/*) continue ;; esac
    if grep -nE '^#include <Q' "$file"; then
        echo "$file is built into the Windows probe but includes Qt"
        status=1
    fi
done
for built in $(grep -oE '\$\{shared\}/[^ )]+' winprobe/CMakeLists.txt | sed 's|${shared}|probe|'); do
    used[$built]=1
    [ -n "${isShared[$built]:-}" ] || { echo "winprobe/CMakeLists.txt builds $built, not a shared file"; status=1; }
done
for file in "${shared[@]}"; do
    [ -n "${used[$file]:-}" ] || { echo "$file is on the shared list, but the Windows probe does not use it"; status=1; }
done
[ "$status" = 0 ] && echo "layers: every include points down"
exit "$status"
