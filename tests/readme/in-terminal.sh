#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs a test as a person runs it from a terminal: under a pseudo-terminal
# of the given width (what /dev/tty and `stty size` answer), so that what
# only a terminal brings out shows in the suite, which CI runs without one.
# Exits with the test's code (77, a skip, included).
# Usage: in-terminal.sh <columns> <command> [<argument>...]
set -euo pipefail
columns=$1
shift
printf -v command ' %q' "$@"
# script(1) (util-linux, in every Debian) gives the pseudo-terminal; -e
# passes the command's exit code on.
exec script -qec "stty cols $columns && exec$command" /dev/null </dev/null
