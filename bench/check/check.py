# SPDX-License-Identifier: ISC
"""Prints the processing check's figures (bench/check/run says which)."""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time


def scan(launcher, folder, home, extra):
    env = dict(os.environ, HOME=home)
    env.pop("LV2_PATH", None)
    start = time.monotonic()
    out = subprocess.run([launcher, "--json", "--cache", home + "/cache.json", *extra, folder],
                         env=env, capture_output=True, check=False).stdout
    return time.monotonic() - start, json.loads(out or b"{}")


def ours(report):
    """Microseconds of processor time per second of audio, by LV2 URI."""
    found = {}
    for result in report.get("plugins", []):
        for d in result.get("descriptions", []):
            if d.get("check") and "checkMicrosecondsPerSecond" in d:
                found[d["id"]] = (d["check"], d["checkMicrosecondsPerSecond"])
    return found


def lv2bench(uri, seconds=2):
    """lv2bench's time for `seconds` of audio, as microseconds per second."""
    out = subprocess.run(["lv2bench", "-n", str(48000 * seconds), "-b", "256", uri],
                         capture_output=True, text=True, timeout=120, check=False).stdout.split()
    try:
        return float(out[0]) * 1e6 / seconds
    except (IndexError, ValueError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--before")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as home:
        wall, report = scan(args.launcher, args.folder, home, ["--check"])
        cached_wall, _ = scan(args.launcher, args.folder, home, ["--check"])
    checked = ours(report)
    print(f"--check over {args.folder}: {len(checked)} plug-ins checked, {wall:.1f} s wall at the default -j; "
          f"again from the cache: {cached_wall:.2f} s")
    print()
    print("| plug-in | check | ours us/s | lv2bench us/s | ours/lv2bench |")
    print("|---|---|---:|---:|---:|")
    ratios, ours_total, theirs_total = [], 0, 0
    for uri, (verdict, micro) in sorted(checked.items()):
        theirs = lv2bench(uri)
        ratio = micro / theirs if theirs else None
        if ratio is not None:
            ratios.append(ratio)
            ours_total += micro
            theirs_total += theirs
        print(f"| {uri} | {verdict} | {micro} | {theirs:.0f} | {ratio:.2f} |" if ratio is not None
              else f"| {uri} | {verdict} | {micro} | - | - |")
    if ratios:
        print(f"\noverall: ours/lv2bench {ours_total / theirs_total:.2f} (sums), median ratio "
              f"{statistics.median(ratios):.2f}, over {len(ratios)} plug-ins both measured")

    print("\nplain scan (no --check), --rescan, median of", args.runs, "runs, s:")
    builds = [("this build", args.launcher)] + ([("before", args.before)] if args.before else [])
    times = {name: [] for name, _ in builds}
    with tempfile.TemporaryDirectory() as home:
        for _ in range(args.runs):
            for name, launcher in builds:
                times[name].append(scan(launcher, args.folder, home, ["--rescan"])[0])
    for name, _ in builds:
        print(f"  {name}: {statistics.median(times[name]):.2f}")


if __name__ == "__main__":
    main()
