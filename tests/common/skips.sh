# SPDX-License-Identifier: ISC
# The rule of tests/common/skips.h for shell tests, sourced by them: a check
# that needs what is missing from this machine is skipped where people
# build by hand, and fails under CI (the CI variable set), where
# tools/install-deps --tests has installed it.
# skip_missing <what is missing and what brings it>: returns 1 under CI, else 0.
skip_missing() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: missing under CI, where tools/install-deps --tests installs it: $*"
        return 1
    fi
    echo "SKIP: $*"
}
