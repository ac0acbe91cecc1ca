#!/usr/bin/env bash
# Runs the README's sample ombrel-scan session (the commands after each "$ "
# in the block that starts with the scan of the example and the test
# plug-ins) and compares what they print with what the README shows, so the
# two cannot drift apart. Only what differs between runs is masked: when a
# plug-in was scanned, the scanner's path in --log, and what protection
# this machine allows. The same for the README's --help block, all but the
# defaults that depend on the machine (processors, home, install place).
# Usage: readme-test.sh <source dir> <build dir> [<man page>]
# A companion build (32-bit beside a 64-bit install) makes no man page: it
# names none, and its page is not checked.
set -euo pipefail
source=$1 build=$2 page=${3:-}
first='$ build/default/ombrel-scan --timeout 2 build/default/example build/default/tests/plugins'

work=$(mktemp -d)
# ombrel-scan leaves its list's index in the background after each run: one
# may still be written as the folder goes.
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT
# The README's paths, whatever this build is called; a cache of its own.
mkdir "$work/build"
ln -s "$build" "$work/build/default"
export XDG_CACHE_HOME=$work/cache
# Nor the user's choice of hosts to serve (--serve), which --help shows.
export XDG_CONFIG_HOME=$work/config
# Written to a pipe, the table is fitted to COLUMNS alone; the README's is
# as a terminal of 100 columns shows it.
export COLUMNS=100
# A sanitizer build must still let the crashing plug-ins crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0

# What protected the scans is what this machine allows (no sandbox in a
# container or a chroot); the notice of that goes too.
mask() {
    sed -E -e 's/^scanned: .*/scanned: <when>/' -e 's/^scanner: .*/scanner: <scanner>/' \
        -e 's/^Protection: .*/Protection: <what this machine allows>/' -e 's/^protection: .*/protection: <what>/' \
        -e '/^ombrel-scan: no sandbox: /d'
}

# The session: from its first command to the end of its code block.
awk -v first="$first" '$0 == first { on = 1 } on && /^```/ { exit } on' "$source/README.md" > "$work/session"
[ -s "$work/session" ] || { echo "FAIL: README.md shows no line: $first"; exit 1; }

status=0 expected= command=
check() {
    [ -n "$command" ] || return 0
    actual=$(cd "$work" && bash -c "$command" 2>&1 | mask) || true
    if [ "$actual" = "$(mask <<<"$expected")" ]; then
        echo "PASS: $command"
    else
        echo "FAIL: $command prints, where the README shows something else:"
        diff <(mask <<<"$expected") <(echo "$actual") || true
        status=1
    fi
}
while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
        check
        command=${line#\$ } expected=
    else
        expected+=${expected:+$'\n'}$line
    fi
done < "$work/session"
check

# --help, as an installed ombrel-scan prints it.
help_mask() {
    # A long build folder puts the path on a line of its own.
    sed -E -e ':a' -e '/here: [^)]*$/ { N; s/\n +/ /; ba; }' \
        -e '/^ +else$/ { N; s/\n +/ /; }' \
        -e 's/\(default: [0-9]+, the number of processors\)/(default: <n>, the number of processors)/' \
        -e 's#^( +)(/|~/).*ombrel-scan-cache\.json\)$#\1<cache>)#' \
        -e 's#^( +)/.*/OmbrelPluginScanner,$#\1<beside>,#' \
        -e 's#^( +)else /.*/OmbrelPluginScanner;$#\1else <libexec>;#' \
        -e 's#here: [^)]*\)#here: <this machine>)#'
}
# The folder lists with Debian's multiarch folders as one: this machine's
# and, beside a 64-bit build, the 32-bit one (which change where a list breaks).
help_folders() {
    sed -E -e ':f' -e '/^    (else|then) .*,$/ { N; s/,\n +/, /; tf; }' \
        -e 's#/usr/lib/[a-z0-9_]+-linux-gnu/([a-z0-9]+)(, /usr/lib/[a-z0-9_]+-linux-gnu/[a-z0-9]+)?#/usr/lib/<multiarch>/\1#g'
}
awk '$0 == "$ ombrel-scan --help" { on = 1; next } on && /^```/ { exit } on' "$source/README.md" > "$work/help"
[ -s "$work/help" ] || { echo "FAIL: README.md shows no ombrel-scan --help block"; exit 1; }
if diff <(help_mask < "$work/help" | help_folders) <("$build/ombrel-scan" --help | help_mask | help_folders); then
    echo "PASS: ombrel-scan --help"
else
    echo "FAIL: ombrel-scan --help prints, where the README shows something else (above)"
    status=1
fi

# --help fits 80 columns, but for a default that is a long path of this
# machine; so does the README's copy.
wide=$( ("$build/ombrel-scan" --help | help_mask; help_mask < "$work/help") | awk 'length($0) > 80')
if [ -z "$wide" ]; then
    echo "PASS: --help fits 80 columns"
else
    echo "FAIL: --help lines wider than 80 columns:"
    echo "$wide"
    status=1
fi

# The package's change log names the version the program says it is.
logged=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source/doc/changelog")
said=$("$build/ombrel-scan" --version)
if [ "ombrel-scan $logged" = "$said" ]; then
    echo "PASS: the change log's newest entry is $said"
else
    echo "FAIL: the change log's newest entry is $logged, --version says $said"
    status=1
fi

# The man page is made from the tables --help shows: it names every format
# and its path variable, and the same exit codes.
if [ -z "$page" ]; then
    echo "SKIP: the man page: this build makes none (a companion build)"
    exit "$status"
fi
help=$("$build/ombrel-scan" --help)
missing=
while read -r format variable; do
    grep -q "^\.B $format\$" "$page" || missing+=" $format"
    grep -q "^\.B $variable\$" "$page" || missing+=" $variable"
done < <(sed -n 's/^  \([a-z0-9]*\): the folders in \([A-Z0-9_]*\) .*/\1 \2/p' <<<"$help")
help_codes=$(sed -n '/^Exit codes:$/,$ s/^  \([0-9]\{1,3\}\) .*/\1/p' <<<"$help" | tr '\n' ' ')
page_codes=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH / { /^\.TP$/ { n; s/^\.B \([0-9]*\)$/\1/p; } }' "$page" | tr '\n' ' ')
if [ -z "$missing" ] && [ -n "$help_codes" ] && [ "$help_codes" = "$page_codes" ]; then
    echo "PASS: the man page names every format and path variable, and the exit codes $help_codes"
else
    echo "FAIL: the man page lacks:$missing; its exit codes: $page_codes; --help's: $help_codes"
    status=1
fi

# Every path the page sets in italics reads whole on a terminal of 60 and
# of 80 columns: not hyphenated, not broken at one of its own hyphens.
source "$(dirname "$0")/../common/skips.sh"
if ! command -v nroff >/dev/null; then
    skip_missing "nroff: install groff-base (lintian brings it)" || status=1
    exit "$status"
fi
paths=$(sed -n -e 's/^\.IR\{0,1\} \([^ ]*\/[^ ]*\).*/\1/p' -e 's/^\.RI ( \([^ ]*\/[^ ]*\) ,$/\1/p' "$page"
    grep -o '\\fI[^\\]*\(\\-[^\\]*\)*\\fR' "$page" | sed -e 's/^\\fI//' -e 's/\\fR$//' | grep /)
paths=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/[,)]*$//' <<<"$paths" | sort -u)
broken=
for width in 60 80; do
    text=$(nroff -man -rLL=${width}n "$page" 2>/dev/null | col -bx | tr -s ' \n' '  ')
    while read -r path; do
        [[ $text == *"$path"* ]] || broken+=" $path ($width columns)"
    done <<<"$paths"
done
if [ -n "$paths" ] && [ -z "$broken" ]; then
    echo "PASS: the man page's $(wc -l <<<"$paths") paths read whole at 60 and 80 columns"
else
    echo "FAIL: paths the man page breaks across lines:$broken"
    status=1
fi
exit "$status"
