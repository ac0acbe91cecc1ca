#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Whether two builds describe the same files the same: each launcher scans
the folders given (every format, fresh cache, empty home, default options
but the time limit), and every result is compared, what changes from run to
run (times, the scanner's path) left out. Prints each difference; exit 1 if
there is one.

Usage: same.py <ombrel-scan A> <ombrel-scan B> [--timeout S] [folder...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

VOLATILE = {"milliseconds", "scannedAt", "scanner", "cached"}


def report(launcher, folders, timeout):
    home = tempfile.mkdtemp(prefix="ombrel-bench-")
    try:
        env = {k: v for k, v in os.environ.items() if not k.endswith("_PATH") or k == "PATH"}
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache")
        run = subprocess.run([launcher, "--timeout", timeout, "--cache", home + "/cache.json", "--json"] + folders,
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, check=False)
        results = json.loads(run.stdout)["plugins"]
        return {r["path"]: {k: v for k, v in r.items() if k not in VOLATILE} for r in results}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    args = sys.argv[1:]
    timeout = "5"
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = args[i + 1]
        del args[i:i + 2]
    first, second, folders = args[0], args[1], args[2:]
    a, b = report(first, folders, timeout), report(second, folders, timeout)
    differ = 0
    for path in sorted(set(a) | set(b)):
        if a.get(path) != b.get(path):
            differ += 1
            print(f"{path}:\n  {json.dumps(a.get(path), sort_keys=True)}\n  {json.dumps(b.get(path), sort_keys=True)}")
    plugins = sum(len(r.get("descriptions", [])) for r in a.values())
    print(f"{len(a)} files, {plugins} plug-ins described; {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
