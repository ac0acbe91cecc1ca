#!/bin/sh
# Audacity's first start over the installed plug-ins, until its window is
# usable (its welcome shows): with no registry, when it validates every
# plug-in file itself, one child process after the other, and with the
# registry `ombrel-scan --serve audacity` writes. Each start has a home of
# its own and a display of its own (Xvfb); its validation children
# (audacity --host) are counted by tracing execve.
# Usage: bench/audacity-start.sh [build folder, default build/default]
set -eu
build=$(cd "${1:-build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# start <home>: prints "<seconds> <validation children>"
start() {
    mkdir -p "$1"
    # Audacity also looks in folders relative to where it starts.
    cd "$1"
    env -i PATH=/usr/bin:/bin HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache" \
        xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
        begin=$(date +%s.%N)
        strace -f -qq --seccomp-bpf -e trace=execve -o "$HOME/execve.log" audacity >/dev/null 2>&1 &
        tracer=$!
        until xwininfo -root -children 2>/dev/null | grep -q "\"Welcome to Audacity!\""; do
            kill -0 $tracer 2>/dev/null || { echo "audacity ended before its window" >&2; exit 1; }
            sleep 0.1
        done
        end=$(date +%s.%N)
        kill $(cat /proc/$tracer/task/$tracer/children); wait $tracer || true
        echo "$begin $end $(grep -c -- "\"--host\"" "$HOME/execve.log")" | awk "{printf \"%.1f %d\\n\", \$2 - \$1, \$3}"'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
set -- $(start "$work/own")
own=$1 ownChildren=$2
scanBegin=$(date +%s.%N)
env -i PATH=/usr/bin:/bin HOME="$work/ours" XDG_CONFIG_HOME="$work/ours/.config" XDG_CACHE_HOME="$work/ours/.cache" \
    "$build/ombrel-scan" --serve audacity --format ladspa,lv2,vst2 --json --scanner "$build/OmbrelPluginScanner" \
    >/dev/null 2>"$work/scan.log"
scan=$(echo "$scanBegin $(date +%s.%N)" | awk '{printf "%.1f", $2 - $1}')
set -- $(start "$work/ours")
ours=$1 oursChildren=$2
# A start with every file registered (its own scripts too, as that start
# left the registry) and a configuration as new: what a start costs at least.
mkdir -p "$work/again/.config/audacity"
cp "$work/ours/.config/audacity/pluginregistry.cfg" "$work/again/.config/audacity/"
set -- $(start "$work/again")
again=$1 againChildren=$2
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep 'audacity:' "$work/scan.log" || true
echo "| start | window usable, s | validation children |"
echo "|---|---:|---:|"
echo "| its own validation (no registry) | $own | $ownChildren |"
echo "| with our entries | $ours | $oursChildren |"
echo "| every file registered | $again | $againChildren |"
echo "| ombrel-scan --serve audacity, first run (the scan included) | $scan | |"
echo "ratio: $(echo "$ours $own" | awk '{printf "%.3f", $1 / $2}')x; the least a start takes: $(echo "$again $own" | awk '{printf "%.3f", $1 / $2}')x"
