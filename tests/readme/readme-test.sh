#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the commands of README.md, CONTRIBUTING.md and every page of doc/, so
# that what they show cannot drift from what the programs do. In each code
# block:
# - lines after "$ " are a session: each command runs and must print what
#   the block shows under it; only what differs between runs is masked (when
#   a plug-in was scanned, the scanner's path in --log, what protection this
#   machine allows). ombrel-scan --help's block is compared all but the
#   defaults that depend on the machine (processors, home, install place);
# - a sh block runs whole and must succeed.
# Each runs from a folder where build/default is this build and ombrel-scan
# is on the PATH, with a home, cache and config of its own, and every
# format's folder variable naming an empty folder, so that nothing of this
# machine's or the user's is read or changed. A block that cannot run so
# (it installs into the system, runs until stopped) says why in a comment
# "<!-- not run by the tests: why -->" on the line before it, or names the
# test that runs it ("<!-- run by tests/<script>, how -->"); a command block
# with neither fails.
# Usage: readme-test.sh <source dir> <build dir> [<man page>]
# A companion build (32-bit beside a 64-bit install) makes no man page: it
# names none, and its page is not checked.
set -euo pipefail
source=$1 build=$2 page=${3:-}

work=$(mktemp -d)
# ombrel-scan leaves its list's index in the background after each run: one
# may still be written as the folder goes.
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT
# The documents' paths, whatever this build is called; the installed
# program's name for this build's (a link: it finds its scanners beside
# its real file).
mkdir -p "$work/run/build" "$work/bin" "$work/home" "$work/empty"
ln -s "$build" "$work/run/build/default"
ln -s "$build/ombrel-scan" "$work/bin/ombrel-scan"
export XDG_CACHE_HOME=$work/cache
# Nor the user's choice of hosts to serve (--serve), which --help shows.
export XDG_CONFIG_HOME=$work/config
# Written to a pipe, the table is fitted to COLUMNS alone; the documents'
# are as a terminal of 100 columns shows them.
export COLUMNS=100
# A sanitizer build must still let the crashing plug-ins crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0

# Each format's variable, as --help names them, pointed at an empty folder.
variables=()
while read -r variable; do
    variables+=("$variable=$work/empty")
done < <("$build/ombrel-scan" --help | sed -n 's/^  [a-z0-9]*: the folders in \([A-Z0-9_]*\) .*/\1/p')
[ "${#variables[@]}" -ge 6 ] || { echo "FAIL: --help names ${#variables[@]} path variables"; exit 1; }

# What protected the scans is what this machine allows (no sandbox in a
# container or a chroot); the notice of that goes too.
mask() {
    sed -E -e 's/^scanned: .*/scanned: <when>/' -e 's/^scanner: .*/scanner: <scanner>/' \
        -e 's/^Protection: .*/Protection: <what this machine allows>/' -e 's/^protection: .*/protection: <what>/' \
        -e '/^ombrel-scan: no sandbox: /d'
}

# A command of a block, in the block's own cache and config (a session
# counts on its own earlier commands' results, never on another block's).
in_place() {
    (cd "$work/run" && env HOME="$work/home" PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache/$block" \
        XDG_CONFIG_HOME="$work/config/$block" WINEPREFIX="$work/home/.wine" "${variables[@]}" bash -c "$1" </dev/null)
}

status=0 expected= command=
check() {
    [ -n "$command" ] || return 0
    actual=$(in_place "$command" 2>&1 | mask) || true
    if [ "$actual" = "$(mask <<<"$expected")" ]; then
        echo "PASS: $where: $command"
    else
        echo "FAIL: $where: $command prints, where the document shows something else:"
        diff <(mask <<<"$expected") <(echo "$actual") || true
        status=1
    fi
}
session() {
    expected= command=
    while IFS= read -r line; do
        if [[ $line == '$ '* ]]; then
            check
            command=${line#\$ } expected=
        else
            expected+=${expected:+$'\n'}$line
        fi
    done < "$work/block"
    check
}
script() {
    if out=$(in_place "set -euo pipefail; $(cat "$work/block")" 2>&1); then
        echo "PASS: $where: the sh block ran"
    else
        echo "FAIL: $where: the sh block failed:"
        echo "$out"
        status=1
    fi
}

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
help_check() {
    if diff <(help_mask < "$work/help" | help_folders) <("$build/ombrel-scan" --help | help_mask | help_folders); then
        echo "PASS: $where: ombrel-scan --help"
    else
        echo "FAIL: $where: ombrel-scan --help prints something else (above)"
        status=1
    fi
    # --help fits 80 columns, but for a default that is a long path of this
    # machine; so does the documents' copy.
    wide=$( ("$build/ombrel-scan" --help | help_mask; help_mask < "$work/help") | awk 'length($0) > 80')
    if [ -z "$wide" ]; then
        echo "PASS: --help fits 80 columns"
    else
        echo "FAIL: --help lines wider than 80 columns:"
        echo "$wide"
        status=1
    fi
}

# One block, in $work/block, its language $lang, the line before it $before.
run_block() {
    local why
    if [[ $before =~ ^'<!-- not run by the tests: '(.+)' -->'$ ]]; then
        echo "NOT RUN: $where: ${BASH_REMATCH[1]}"
        return
    fi
    if [[ $before =~ ^'<!-- run by '(tests/[^ ,]+)(, .+)?' -->'$ ]]; then
        if [ -f "$source/${BASH_REMATCH[1]}" ]; then
            echo "RUN BY ${BASH_REMATCH[1]}: $where"
        else
            echo "FAIL: $where: the test named before it, ${BASH_REMATCH[1]}, does not exist"
            status=1
        fi
        return
    fi
    if [[ $before == '<!--'* ]]; then
        echo "FAIL: $where: a comment before the block that says neither why it is not run nor what runs it: $before"
        status=1
        return
    fi
    if grep -q '^\$ ' "$work/block"; then
        if [ "$(head -n 1 "$work/block")" = '$ ombrel-scan --help' ]; then
            tail -n +2 "$work/block" > "$work/help"
            helped=$((helped + 1))
            help_check
        else
            sessions=$((sessions + 1))
            session
        fi
    elif [ "$lang" = sh ]; then
        scripts=$((scripts + 1))
        script
    fi
}

# Every code block of the documents, its fence's indentation taken off its
# lines.
block=0 sessions=0 scripts=0 helped=0
for path in "$source/README.md" "$source/CONTRIBUTING.md" "$source"/doc/*.md "$source"/doc/*/*.md; do
    [ -f "$path" ] || continue
    doc=${path#"$source"/}
    number=0 inside= before= previous=
    while IFS= read -r line; do
        number=$((number + 1))
        if [ -n "$inside" ]; then
            if [ "${line#"$indent"}" = '```' ]; then
                inside=
                block=$((block + 1))
                run_block
            else
                printf '%s\n' "${line#"$indent"}" >> "$work/block"
            fi
        elif [[ $line =~ ^( *)'```'([a-z]*)$ ]]; then
            indent=${BASH_REMATCH[1]} lang=${BASH_REMATCH[2]} inside=1 before=$previous where=$doc:$number
            : > "$work/block"
        fi
        [ -z "${line// /}" ] || previous=$line
    done < "$path"
done
# Every link between the documents leads to a file, and to a heading of
# it where it names one (as the web pages of a repository spell a heading:
# lower case, spaces as hyphens, other punctuation gone).
slugs() { sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z ' 'a-z-' | tr -cd 'a-z0-9_\n-'; }
broken=
for path in "$source/README.md" "$source/CONTRIBUTING.md" "$source"/doc/*.md "$source"/doc/*/*.md; do
    [ -f "$path" ] || continue
    while read -r link; do
        target=${link%%#*} heading=
        [[ $link == *'#'* ]] && heading=${link#*#}
        file=$path
        [ -z "$target" ] || file=$(dirname "$path")/$target
        if [ ! -e "$file" ]; then
            broken+=" ${path#"$source"/}:($link)"
        elif [ -n "$heading" ] && ! slugs "$file" | grep -qx -- "$heading"; then
            broken+=" ${path#"$source"/}:($link)"
        fi
    done < <(grep -o '](\([^)]*\))' "$path" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:')
done
if [ -z "$broken" ]; then
    echo "PASS: every link between the documents leads somewhere"
else
    echo "FAIL: links to no file or heading:$broken"
    status=1
fi

# The walk found what it must: the first scans and --help at least.
if [ "$helped" -ne 1 ] || [ "$sessions" -lt 3 ] || [ "$scripts" -lt 1 ]; then
    echo "FAIL: the documents show $helped --help blocks, $sessions sessions and $scripts sh blocks to run"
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
