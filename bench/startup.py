#!/usr/bin/env python3
"""Start-up to the painted launcher page, and memory once it is shown, side by side with
WebKitGTK's MiniBrowser and Chromium showing the same page from files.

Each run starts one program under a private Xvfb + openbox display through paint_probe, which
times from just before the program starts until the root window shows the page (logo red
present, page background over a large part of the screen). Then, after a short settle, the
PSS and RSS of every process the program started are summed from /proc/<pid>/smaps_rollup.
Programs alternate run by run; the figures are medians over the runs of this invocation.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from harness import Display  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync"]
PROGRAMS = ("ours", "minibrowser", "chromium")

# Every top-level window is maximized by the window manager, so the three programs draw the
# same area whatever size they would pick themselves.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application class="*"><maximized>true</maximized></application></applications>
</openbox_config>
"""

TARGETS = {  # ratio of our median to theirs, at most
    ("painted_ms", "minibrowser"): 0.9,
    ("painted_ms", "chromium"): 1.0,
    ("pss_kb", "minibrowser"): 0.8,
}


def parse_args():
    build = os.path.join(ROOT, "build", "default")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=10, help="measured runs per program")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs per program first")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the paint and the memory reading")
    parser.add_argument("--pause", type=float, default=0.5,
                        help="seconds between one program's end and the next one's start")
    parser.add_argument("--programs", default=",".join(PROGRAMS),
                        help="comma-separated subset of " + ",".join(PROGRAMS))
    parser.add_argument("--binary", default=os.path.join(build, "src", "tavupos-demo"))
    parser.add_argument("--probe", default=os.path.join(build, "bench", "paint_probe"))
    parser.add_argument("--web", default=os.path.join(ROOT, "web"),
                        help="folder with index.html and icono.png for the reference programs")
    parser.add_argument("--min-background", type=float, default=0.4,
                        help="fraction of the screen in the page background that counts as drawn")
    parser.add_argument("--min-red", type=int, default=1000, help="logo-red pixels that count")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("--smoke", action="store_true",
                        help="one run each, no warm-up, no settle; only checks that it works")
    args = parser.parse_args()
    if args.smoke:
        args.runs, args.warmup, args.settle, args.pause = 1, 0, 0.0, 0.0
    args.programs = [p for p in args.programs.split(",") if p]
    for program in args.programs:
        if program not in PROGRAMS:
            parser.error(f"unknown program {program}")
    return args


def command_for(program, args, page_dir, profile_dir):
    if program == "ours":
        return [args.binary]
    url = "file://" + os.path.join(page_dir, "index.html")
    if program == "minibrowser":
        return [MINIBROWSER, url]
    return [CHROMIUM, *CHROMIUM_FLAGS, f"--user-data-dir={profile_dir}", f"--app={url}"]


def process_tree_memory(root_pid):
    """PSS and RSS (kB) summed over every process below root_pid, and their names."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    pss = rss = 0
    names = []
    pending = list(children.get(root_pid, []))
    while pending:
        pid = pending.pop()
        pending.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                values = dict(line.split(":", 1) for line in rollup if ":" in line)
            with open(f"/proc/{pid}/comm") as comm:
                names.append(comm.read().strip())
        except (OSError, ValueError):
            continue  # gone meanwhile, or a zombie without mappings
        pss += int(values.get("Pss", "0 kB").split()[0])
        rss += int(values.get("Rss", "0 kB").split()[0])
    return pss, rss, sorted(names)


def run_once(program, args, display, page_dir):
    home = tempfile.mkdtemp(prefix=f"tavu-bench-{program}-")
    env = dict(display.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    command = command_for(program, args, page_dir, os.path.join(home, "chromium-profile"))
    probe = subprocess.Popen(
        [args.probe, "--min-red", str(args.min_red), "--min-background", str(args.min_background),
         "--log", os.path.join(home, "program.log"), "--", *command],
        env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    result = {"program": program}
    try:
        for line in probe.stdout:
            key, _, value = line.strip().partition("=")
            result[key] = value
            if key in ("painted_ms", "error"):
                break
        if "painted_ms" in result:
            time.sleep(args.settle)
            result["pss_kb"], result["rss_kb"], result["processes"] = \
                process_tree_memory(probe.pid)
    finally:
        probe.stdin.close()
        probe.wait(60)
        if "painted_ms" not in result:
            with open(os.path.join(home, "program.log"), errors="replace") as log:
                result["log"] = log.read()[-2000:]
        shutil.rmtree(home, ignore_errors=True)
    if "painted_ms" not in result:
        raise RuntimeError(f"{program}: {result.get('error', 'paint_probe failed')}\n"
                           f"{result.get('log', '')}")
    for key in ("painted_ms", "background_ms"):
        if key in result:
            result[key] = float(result[key])
    return result


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    args = parse_args()
    for path in (args.binary, args.probe):
        if not os.access(path, os.X_OK):
            sys.exit(f"not built: {path} (cmake --build --preset default)")
    page_dir = tempfile.mkdtemp(prefix="tavu-bench-page-")
    for name in ("index.html", "icono.png"):
        shutil.copy(os.path.join(args.web, name), page_dir)

    runs = {program: [] for program in args.programs}
    try:
        with Display() as display:
            rc_dir = os.path.join(display.home, "config", "openbox")
            os.makedirs(rc_dir, exist_ok=True)
            with open(os.path.join(rc_dir, "rc.xml"), "w") as rc:
                rc.write(OPENBOX_RC)
            display.x("openbox", "--reconfigure", check=True)
            time.sleep(0.5)
            run_rounds(args, display, page_dir, runs)
    finally:
        shutil.rmtree(page_dir, ignore_errors=True)

    report(args, runs)
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"nproc": os.cpu_count(), "runs": runs}, out, indent=1)


def run_rounds(args, display, page_dir, runs):
    for round_index in range(args.warmup + args.runs):
        # Rotate who goes first so no program always follows the same one.
        shift = round_index % len(args.programs)
        order = args.programs[shift:] + args.programs[:shift]
        for program in order:
            time.sleep(args.pause)
            result = run_once(program, args, display, page_dir)
            if round_index < args.warmup:
                continue
            runs[program].append(result)
            print(f"  run {round_index - args.warmup + 1:2} {program:12}"
                  f" painted {result['painted_ms']:7.1f} ms"
                  f"  PSS {result['pss_kb'] / 1024:6.1f} MB"
                  f"  RSS {result['rss_kb'] / 1024:6.1f} MB"
                  f"  {len(result['processes'])} processes", flush=True)


def report(args, runs):
    print(f"\nnproc={os.cpu_count()}  runs={args.runs} per program (+{args.warmup} warm-up)"
          f"  settle={args.settle}s  screen 1920x1080")
    print(f"{'program':12} {'painted ms: median (min-max)':>30} {'background ms':>14}"
          f" {'PSS MB: median (min-max)':>27} {'RSS MB':>8} {'procs':>5}")
    medians = {}
    for program, results in runs.items():
        painted = summary([r["painted_ms"] for r in results])
        background = statistics.median(r.get("background_ms", r["painted_ms"]) for r in results)
        pss = summary([r["pss_kb"] / 1024 for r in results])
        rss = statistics.median(r["rss_kb"] / 1024 for r in results)
        procs = statistics.median(len(r["processes"]) for r in results)
        medians[program] = {"painted_ms": painted[0], "pss_kb": pss[0]}
        print(f"{program:12} {painted[0]:10.1f} ({painted[1]:6.1f}-{painted[2]:6.1f})      "
              f" {background:14.1f} {pss[0]:9.1f} ({pss[1]:6.1f}-{pss[2]:6.1f})  "
              f" {rss:8.1f} {procs:5g}")
        names = sorted(set(n for r in results for n in r["processes"]))
        print(f"{'':12} processes: {', '.join(names)}")
    if "ours" not in medians:
        return
    print()
    for other in ("minibrowser", "chromium"):
        if other not in medians:
            continue
        for key, label in (("painted_ms", "start-up"), ("pss_kb", "PSS")):
            ratio = medians["ours"][key] / medians[other][key]
            target = TARGETS.get((key, other))
            verdict = "" if target is None else \
                f"  target <= {target:.1f}: {'met' if ratio <= target else 'MISSED'}"
            print(f"ours/{other:11} {label:9} {ratio:5.2f}{verdict}")


if __name__ == "__main__":
    main()
