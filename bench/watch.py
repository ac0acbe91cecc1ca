#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""What a watch costs: how soon a copied plug-in is in the list, and what an
idle watch over a big library takes.

Usage: watch.py LAUNCHER PLUGIN [--repeats N] [--files N] [--folders N] [--idle SECONDS]
Latency: a watch over a folder of one plug-in; PLUGIN is copied in N times
(default 5) under new names; from the end of each copy until its "change"
line is read, less the scan's own time (the line's "milliseconds").
Idle: a watch over --files small files (default 10000, each the ELF header
of /bin/false, /bin/false standing in for the scanner as in
launchercost.py) in --folders folders (default 1000); once it watches,
its CPU time (user + system, from /proc/<pid>/stat) over --idle seconds
(default 30) and its resident memory (VmRSS); then how soon one file
added among them is told (the watch looks at that file alone), and the
same figures after it.
"""
import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import tempfile
import time


def start(launcher, folder, cache, extra=()):
    return subprocess.Popen([launcher, "--watch", "--json-lines", "--cache", cache, *extra, folder],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)


def next_record(process, record, timeout=600):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], deadline - time.monotonic())
        if not ready:
            break
        line = process.stdout.readline()
        if not line:
            break
        obj = json.loads(line)
        if obj.get("record") == record:
            return obj, time.monotonic()
    raise SystemExit(f"no {record} line within {timeout} s")


def cpu_and_rss(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return cpu, rss / 1024


def stop(process):
    process.send_signal(2)
    code = process.wait(60)
    return code


def latency(launcher, plugin, repeats, work):
    folder = os.path.join(work, "latency")
    os.makedirs(folder)
    shutil.copy(plugin, os.path.join(folder, "first.so"))
    process = start(launcher, folder, os.path.join(work, "latency.json"))
    next_record(process, "summary")
    waits, scans = [], []
    for i in range(repeats):
        time.sleep(1)
        shutil.copy(plugin, os.path.join(folder, f"copy{i}.so"))
        copied = time.monotonic()
        change, seen = next_record(process, "change", 60)
        scans.append(change.get("milliseconds", 0) / 1000)
        waits.append(seen - copied - scans[-1])
    code = stop(process)
    print(f"copied in, {repeats} times: in the list {statistics.median(waits):.2f} s after the copy ended "
          f"(median; at most {max(waits):.2f} s; target at most 2 s), plus its scan "
          f"({statistics.median(scans) * 1000:.0f} ms); exit on SIGINT {code}")


def idle(launcher, files, folders, seconds, work):
    header = open("/bin/false", "rb").read(4096)
    root = os.path.join(work, "library")
    for n in range(files):
        folder = os.path.join(root, f"vendor{n % folders:04d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"plugin{n:05d}.so"), "wb") as f:
            f.write(header)
    began = time.monotonic()
    process = start(launcher, root, os.path.join(work, "idle.json"), ["--scanner", "/bin/false", "-j", "2"])
    next_record(process, "summary", 3600)
    print(f"{files} plug-ins in {folders} folders: first scan {time.monotonic() - began:.0f} s")
    time.sleep(2)
    for what in ("after the first scan", "after one change"):
        cpu0, _ = cpu_and_rss(process.pid)
        time.sleep(seconds)
        cpu1, rss = cpu_and_rss(process.pid)
        print(f"idle {what}: {cpu1 - cpu0:.2f} s CPU over {seconds} s (target 0), "
              f"{rss:.1f} MiB resident (target at most 32 MiB)")
        if what == "after the first scan":
            with open(os.path.join(root, "vendor0000", "added.so"), "wb") as f:
                f.write(header)
            began = time.monotonic()
            change, seen = next_record(process, "change", 600)
            print(f"one change in {files}: told after {seen - began:.2f} s, "
                  f"its scan {change.get('milliseconds', 0)} ms of it")
            time.sleep(2)
    print(f"exit on SIGINT {stop(process)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("launcher")
    parser.add_argument("plugin")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--folders", type=int, default=1000)
    parser.add_argument("--idle", type=int, default=30)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ombrel-watch-")
    try:
        latency(args.launcher, args.plugin, args.repeats, work)
        idle(args.launcher, args.files, args.folders, args.idle, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
