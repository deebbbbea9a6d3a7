#!/usr/bin/env python3
"""Latency of the live picture: from a frame leaving the simulated camera to its picture on screen.

latency.py BUILD_DIR [--seconds S] [--warmup S] [--rounds N] [--cases 1080p30,4k30] [--as-started]

The simulated camera stamps each frame with its send time (REZERUDUD_STAMP=1: 24 black or white
cells across the top band of its chart's page, the steady clock in units of 100 us). The program
runs full screen on Xvfb with openbox, as in sidebyside.py; a small C helper wakes on every X DAMAGE
event of the root window, reads the cells where the live view shows them (the frame turned to fill
the screen, the page on its side, as in sidebyside.py; with --as-started the page upright and the
frame a third of the screen wide) and, for each new stamp, takes the time now less the stamp. Prints the median,
95th percentile, min and max per case, and the stamps read against the frames the camera sent.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sidebyside  # noqa: E402


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cases", default="1080p30,4k30")
    parser.add_argument("--as-started", action="store_true",
                        help="leave the picture as the program starts (the page upright, a third of the screen wide)")
    args = parser.parse_args()
    sidebyside.ensure_tools()
    workdir = tempfile.mkdtemp(prefix="latency-")
    reader = os.path.join(workdir, "stampread")
    subprocess.run(["gcc", "-O2", "-o", reader, os.path.join(sidebyside.HERE, "sidebyside", "stampread.c"),
                    "-lXdamage", "-lX11", "-lm"], check=True)
    xvfb, wm, display = sidebyside.start_display(workdir)
    print("screen %dx%d, %d rounds of %.0f s after %.0f s warm-up; load average at start %s"
          % (sidebyside.SCREEN[0], sidebyside.SCREEN[1], args.rounds, args.seconds, args.warmup,
             sidebyside.loadavg()), flush=True)
    results = {}
    try:
        for r in range(args.rounds):
            for case in args.cases.split(","):
                w, h, fps = sidebyside.CASES[case]
                home = tempfile.mkdtemp(prefix="latency-home-")
                runtime = tempfile.mkdtemp(prefix="latency-xdg-")
                cmd, env = sidebyside.player_command("program", case, args.build, home)
                env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, REZERUDUD_STAMP="1", REZERUDUD_CAMERA="sim")
                proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    # Turned to fill the screen as in the side-by-side comparison.
                    angle = 90.0 if args.as_started else 360.0
                    if not args.as_started:
                        sidebyside.turn_to_fill_screen(proc.pid, env)
                    time.sleep(args.warmup)
                    out = subprocess.run([reader, str(args.seconds), str(w), str(h), str(angle)], env=env,
                                         capture_output=True, text=True, check=True).stdout.split("\n")
                finally:
                    proc.terminate()
                    proc.wait()
                    shutil.rmtree(home, ignore_errors=True)
                    shutil.rmtree(runtime, ignore_errors=True)
                lat = [float(x) for x in out if x and not x.startswith("shown")]
                tail = [x for x in out if x.startswith("shown")][0].split()
                unreadable = int(tail[3])
                results.setdefault(case, []).extend(lat)
                print("round %d %-8s %4d stamps shown of %d sent, %d unreadable reads; median %.1f ms, "
                      "p95 %.1f ms; load %s" % (r + 1, case, len(lat), int(fps * args.seconds), unreadable,
                                                statistics.median(lat) if lat else float("nan"),
                                                percentile(lat, 0.95) if lat else float("nan"),
                                                sidebyside.loadavg()), flush=True)
    finally:
        wm.terminate()
        xvfb.terminate()
        wm.wait()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)
    print("\nload average at end %s" % sidebyside.loadavg())
    print("| case | stamps | median (ms) | 95th percentile (ms) | min (ms) | max (ms) | frame interval (ms) |")
    print("|---|---|---|---|---|---|---|")
    for case, lat in results.items():
        if not lat:
            continue
        print("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.1f |" % (
            case, len(lat), statistics.median(lat), percentile(lat, 0.95), min(lat), max(lat),
            1000.0 / sidebyside.CASES[case][2]))


if __name__ == "__main__":
    sys.exit(main())
