#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""What serving Ardour costs, against what Ardour's own scan costs.

Usage: ardour.py LAUNCHER [--vst3 FOLDER] [--repeats N] [--copies N]

Caches: the whole installed library (each format's usual folders, and the
VST 3 FOLDER given, which Ardour's configuration names too), with the list
made fresh beforehand (not timed): `ombrel-scan --serve ardour` writing
Ardour's cache for every plug-in of its folders from the list, against
Ardour 7's own helpers (/usr/lib/ardour7) run once per plug-in file back
to back into an empty cache folder, as "Discover New/Updated" runs them
for a musician with no valid cache. Both in one run, N times (default 3),
wall clock and processor time (user + system of the process and its
children). Our entries are taken out (--serve none, not timed) before
each repeat, so that each writes all of them.

Watch: with --serve ardour on and `ombrel-scan --watch --quiet` running
over a folder, a real plug-in (Debian's 3BandEQ) copied in --copies times
(default 5) under new names; from the end of each copy until its cache
file exists with a modification time Ardour accepts (later than the
plug-in's, in whole seconds).
"""
import argparse
import hashlib
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

ARDOUR_LIB = "/usr/lib/ardour7"
BUILT_IN_VST2 = ["/usr/local/lib64/lxvst", "/usr/local/lib/lxvst", "/usr/lib64/lxvst", "/usr/lib/lxvst",
                 "/usr/local/lib64/linux_vst", "/usr/local/lib/linux_vst", "/usr/lib64/linux_vst",
                 "/usr/lib/linux_vst", "/usr/lib/vst", "/usr/local/lib/vst"]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, env):
    cpu, wall = children_cpu(), time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return time.monotonic() - wall, children_cpu() - cpu, done.stderr


def ardours_files(vst3_folders):
    """What Ardour's helpers are run on: every *.so of its VST 2 folders, every VST 3 bundle."""
    seen, vst2, vst3 = set(), [], []
    for root in BUILT_IN_VST2:
        for folder, dirs, files in os.walk(root, followlinks=True):
            real = os.path.realpath(folder)
            if real in seen:
                dirs[:] = []
                continue
            seen.add(real)
            vst2 += [os.path.join(real, f) for f in sorted(files) if f.endswith(".so") and not f.startswith(".")]
    for root in vst3_folders:
        for folder, dirs, _ in os.walk(root, followlinks=True):
            vst3 += [os.path.join(folder, d) for d in sorted(dirs) if d.endswith(".vst3")]
            dirs[:] = [d for d in dirs if not d.endswith(".vst3")]
    return vst2, vst3


def home(root, vst3):
    env = dict(os.environ, HOME=root, XDG_CACHE_HOME=f"{root}/.cache", XDG_CONFIG_HOME=f"{root}/.config")
    if vst3:
        env["VST3_PATH"] = vst3
        os.makedirs(f"{root}/.config/ardour7")
        with open(f"{root}/.config/ardour7/config", "w") as config:
            config.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                         f'    <Option name="plugin-path-vst3" value="{vst3}"/>\n  </Config>\n</Ardour>\n')
    return env


def caches(launcher, vst3, repeats):
    root = tempfile.mkdtemp(prefix="ombrel-bench-ardour-")
    try:
        env = home(root, vst3)
        subprocess.run([launcher, "--quiet"], env=env, check=True)  # the fresh list
        vst2_files, vst3_bundles = ardours_files(["/usr/lib/vst3", "/usr/local/lib/vst3", f"{root}/.vst3"]
                                                 + ([vst3] if vst3 else []))
        helpers = ([[f"{ARDOUR_LIB}/ardour-vst-scanner", "-f", "-f", f] for f in vst2_files]
                   + [[f"{ARDOUR_LIB}/ardour-vst3-scanner", "-f", "-f", b] for b in vst3_bundles])
        print(f"Ardour's folders: {len(vst2_files)} VST 2 files, {len(vst3_bundles)} VST 3 bundles; "
              f"load {os.getloadavg()[0]:.1f}")
        ours, theirs = [], []
        for _ in range(repeats):
            subprocess.run([launcher, "--quiet", "--serve", "none"], env=env, check=True)
            wall, cpu, told = timed([launcher, "--serve", "ardour"], env)
            line = next((l for l in told.splitlines() if "ardour: served" in l), told.strip())
            ours.append((wall, cpu))
            reference = tempfile.mkdtemp(prefix="ombrel-bench-ardour-ref-")
            helper_env = dict(env, XDG_CACHE_HOME=reference, LD_LIBRARY_PATH=ARDOUR_LIB)
            cpu, wall = children_cpu(), time.monotonic()
            for command in helpers:
                subprocess.run(command, env=helper_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=120)
            theirs.append((time.monotonic() - wall, children_cpu() - cpu))
            written = len(os.listdir(f"{reference}/ardour7/vst")) if os.path.isdir(f"{reference}/ardour7/vst") else 0
            shutil.rmtree(reference)
            print(f"  ours {ours[-1][0]:.2f} s wall, {ours[-1][1]:.2f} s CPU ({line.split(': ', 2)[-1]}); "
                  f"Ardour's helpers {theirs[-1][0]:.2f} s wall, {theirs[-1][1]:.2f} s CPU ({written} entries); "
                  f"load {os.getloadavg()[0]:.1f}")
        for what, index in (("wall", 0), ("CPU", 1)):
            o = statistics.median(r[index] for r in ours)
            t = statistics.median(r[index] for r in theirs)
            print(f"caches, {what}: ours {o:.2f} s, Ardour's helpers {t:.2f} s: {o / t:.3f}x (target: at most 0.3x)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


def watch(launcher, copies):
    root = tempfile.mkdtemp(prefix="ombrel-bench-ardour-watch-")
    try:
        vst = f"{root}/.vst"
        os.makedirs(vst)
        env = dict(home(root, None), VST_PATH=vst, LXVST_PATH=vst)
        subprocess.run([launcher, "--quiet", "--serve", "ardour"], env=env, check=True)
        process = subprocess.Popen([launcher, "--watch", "--quiet"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(2)  # past its first scan
        waits = []
        for n in range(copies):
            target = f"{vst}/copy{n}.so"
            shutil.copyfile("/usr/lib/vst/3BandEQ-vst.so", target)
            copied = time.monotonic()
            entry = (f"{root}/.cache/ardour7/vst/" + hashlib.sha1(target.encode()).hexdigest() + "-x64.v2i")
            while time.monotonic() - copied < 60:
                try:
                    if int(os.stat(entry).st_mtime) > int(os.stat(target).st_mtime):
                        break
                except FileNotFoundError:
                    pass
                time.sleep(0.005)
            waits.append(time.monotonic() - copied)
            time.sleep(1)
        process.send_signal(2)
        process.wait(60)
        print(f"watch: copied in to a valid cache file: median {statistics.median(waits):.2f} s, "
              f"most {max(waits):.2f} s over {copies} copies (target: at most 2 s); load {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("launcher")
    parser.add_argument("--vst3", default="")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--copies", type=int, default=5)
    args = parser.parse_args()
    caches(os.path.abspath(args.launcher), args.vst3, args.repeats)
    watch(os.path.abspath(args.launcher), args.copies)


if __name__ == "__main__":
    main()
