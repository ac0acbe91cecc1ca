#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""A sandboxed -j 1 VST 2 scan of the default folders against the floor, a
bare C program that loads each plug-in in a process of its own, taken in
turns (and beside any other builds named) so that the machine's load falls
on all alike; medians out.

Every run has an empty home of its own (so only the system's folders are
scanned) and a fresh cache. The floor runs over the files the scan scanned,
one process per file, started as the scan's own launcher starts its scans:
one after the other.

Usage: compare.py --floor F --launcher NAME=L [--launcher NAME=L ...]
                  [--rounds N] [--folder F ...]
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time


def private_env(home):
    env = {k: v for k, v in os.environ.items() if not k.endswith("_PATH") or k == "PATH"}
    return dict(env, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def scan(launcher, folders, report=False):
    home = tempfile.mkdtemp(prefix="ombrel-bench-")
    try:
        argv = [launcher, "-j", "1", "--format", "vst2", "--cache", home + "/cache.json", "--json"] + folders
        cpu, start = children_cpu(), time.perf_counter()
        run = subprocess.run(argv, env=private_env(home), stdin=subprocess.DEVNULL, capture_output=True, check=False)
        seconds = time.perf_counter() - start
        return (seconds, children_cpu() - cpu), (json.loads(run.stdout) if report else None)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def floor(program, files):
    """Wall and CPU seconds, and the seconds spent in the plug-ins' own code
    (entry to close, as the floor times it)."""
    home = tempfile.mkdtemp(prefix="ombrel-bench-")
    try:
        env = dict(private_env(home), OMBREL_FLOOR_TIMES="1")
        own = 0.0
        cpu, start = children_cpu(), time.perf_counter()
        for path in files:
            run = subprocess.run([program, path], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, check=False)
            for line in run.stderr.splitlines():
                if line.startswith(b"plug-in code: "):
                    own += int(line.split()[2]) / 1e6
        return time.perf_counter() - start, children_cpu() - cpu, own
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--floor", required=True)
    parser.add_argument("--launcher", action="append", required=True, help="NAME=path to ombrel-scan")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--folder", action="append", default=[])
    args = parser.parse_args()
    launchers = [tuple(item.split("=", 1)) for item in args.launcher]

    _, report = scan(launchers[0][1], args.folder, report=True)
    files = [result["path"] for result in report["plugins"]]
    outcomes = {}
    for result in report["plugins"]:
        outcomes[result["outcome"]] = outcomes.get(result["outcome"], 0) + 1
    print(f"{len(files)} files ({', '.join(f'{n} {o}' for o, n in sorted(outcomes.items()))}); "
          f"{args.rounds} rounds, in turns; load {os.getloadavg()[0]:.1f} at the start")

    times = {name: [] for name, _ in launchers}
    times["floor"] = []
    for _ in range(args.rounds):
        times["floor"].append(floor(args.floor, files))
        for name, launcher in launchers:
            times[name].append(scan(launcher, args.folder)[0])
    def medians(name):
        return (statistics.median(t[0] for t in times[name]), statistics.median(t[1] for t in times[name]))

    base, base_cpu = medians("floor")
    print(f"{'':<40} {'wall':>8}    {'CPU':>8}    wall/floor   CPU/floor   (wall/floor each round)")
    print(f"{'floor, one process per file':<40} {base * 1e3:>8.0f} ms {base_cpu * 1e3:>8.0f} ms")
    for name, _ in launchers:
        wall, cpu = medians(name)
        rounds = ", ".join(f"{w / f[0]:.2f}" for (w, _), f in zip(times[name], times["floor"]))
        print(f"{'ombrel-scan -j 1 (sandbox), ' + name:<40} {wall * 1e3:>8.0f} ms {cpu * 1e3:>8.0f} ms"
              f"    {wall / base:>6.2f}x    {cpu / base_cpu:>6.2f}x    ({rounds})")
    own = statistics.median(t[2] for t in times["floor"])
    print(f"the plug-ins' own code (entry to close) in the floor: {own * 1e3:.0f} ms, {own / base:.0%} of its wall time;"
          f" 0.7x the floor is {0.7 * base * 1e3:.0f} ms")
    print(f"load {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
