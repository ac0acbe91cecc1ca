#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""MusE's start after a plug-in package is installed: its own rescan of
every file against our caches.

Usage: muse.py LAUNCHER [--repeats N]

A user's MusE with valid caches over the installed plug-ins (its own
folders, their defaults) gets one new plug-in file (Debian's amp.so copied
into ~/.ladspa, as a package would add one). MusE finds a file it has no
entry for and runs its helper on every file again before it is usable:
its start, headless (offscreen, its dummy audio driver), until it sets up
its audio, is timed. Against it: `ombrel-scan --serve muse` (the list made
beforehand, not timed; the run scans the new file and writes MusE's
caches) and then MusE's start on them, which runs no helper. Wall clock
and MusE's helper runs (counted with strace), N times (default 3).
"""
import argparse
import os
import shutil
import signal
import subprocess
import tempfile
import time


def muse_start(env, home):
    """Seconds until MusE sets up its audio, and its helper runs."""
    trace = os.path.join(home, "trace")
    start = time.monotonic()
    process = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=execve", "-o", trace, "muse", "-a", "-D"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    while b"Init audio" not in seen:
        line = process.stdout.readline()
        if not line:
            break
        seen += line
    took = time.monotonic() - start
    with open(trace, "rb") as lines:
        first = lines.readline().split(b" ")[0]
        runs = sum(1 for line in lines if b'execve("/usr/bin/muse_plugin_scan"' in line)
    os.kill(int(first), signal.SIGKILL)
    process.wait()
    return took, runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("launcher")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    for repeat in range(args.repeats):
        with tempfile.TemporaryDirectory(prefix="muse-bench-") as home:
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_CACHE_HOME": home + "/.cache",
                   "XDG_CONFIG_HOME": home + "/.config", "XDG_RUNTIME_DIR": home + "/run",
                   "QT_QPA_PLATFORM": "offscreen"}
            os.makedirs(home + "/run", mode=0o700)
            os.makedirs(home + "/.ladspa")
            scan = [args.launcher, "--format", "ladspa,dssi,vst2", "--quiet"]
            # Before the package: MusE's caches and our list both current.
            muse_start(env, home)
            subprocess.run(scan + ["--serve", "muse"], env=env, check=True)
            caches = home + "/.cache/MusE/MusE/scanner"
            kept = home + "/kept"
            shutil.copytree(caches, kept)
            shutil.copy("/usr/lib/ladspa/amp.so", home + "/.ladspa/new.so")
            # MusE alone: its own rescan.
            subprocess.run(scan + ["--serve", "none"], env=env, check=True, stderr=subprocess.DEVNULL)
            shutil.rmtree(caches)
            shutil.copytree(kept, caches)
            own, own_runs = muse_start(env, home)
            # Ours: the run after the package, then MusE's start.
            shutil.rmtree(caches)
            shutil.copytree(kept, caches)
            start = time.monotonic()
            subprocess.run(scan + ["--serve", "muse"], env=env, check=True, stderr=subprocess.DEVNULL)
            served = time.monotonic() - start
            ours, our_runs = muse_start(env, home)
            print(f"repeat {repeat + 1}: MusE's own rescan {own:.1f} s ({own_runs} helper runs); "
                  f"ombrel-scan {served:.1f} s, then MusE's start {ours:.1f} s ({our_runs} helper runs): "
                  f"{(served + ours) / own:.2f}x, MusE's start alone {ours / own:.2f}x", flush=True)


if __name__ == "__main__":
    main()
