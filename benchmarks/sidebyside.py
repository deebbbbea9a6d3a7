#!/usr/bin/env python3
"""The live picture side by side with ffplay and a GStreamer pipeline on one virtual screen.

sidebyside.py BUILD_DIR [--rounds N] [--seconds S] [--warmup S] [--cases 1080p30,1080p60,4k30]
              [--players program,ffplay,gst,ximagesink,started] [--baseline OTHER_BUILD_DIR]

Runs, on one Xvfb screen (1920x1080, 24 bits) with openbox, each player alone and full screen:
  program   BUILD_DIR/bin/quenrow on the simulated camera (REZERUDUD_RESOLUTIONS, REZERUDUD_FPS)
  ffplay    ffplay -fs on lavfi testsrc2 of the same size and rate
  gst       gst-launch-1.0 videotestsrc ! videoconvert ! glimagesink, the window made full screen
  ximagesink  the same pipeline ending in ximagesink (plain X images, no GL, no scaling)
  program-gl, program-raster, started-gl, started-raster
            the program (frame filling the screen, or as started) with its live view forced onto
            one painter (QUENROW_LIVE_VIEW); plain "program" takes the path the program chooses itself
  started   (when listed) the program left as it starts: the camera's page upright, its landscape
            frame turned a quarter and a third of the screen wide; every other program player is
            given three quarter turns first, so that its frame fills the screen as the peers'
            pictures do (the page then lies on its side)
  baseline, basestarted
            (with --baseline) the program of another build, filling the screen or as started, for
            a before-and-after comparison; -gl or -raster forces its painter as for the program
  camraw, camjpeg
            the program filling the screen (-gl or -raster as for the program) on a GStreamer camera:
            the test device provider loaded as a plugin (BUILD_DIR/gstplugins, built with the
            benchmarks) offering one camera of the case's size at 30 frames a second, raw YUY2 or
            MJPEG only (videotestsrc smpte through videobalance; MJPEG encoded by jpegenc in the camera)
  xraw, xjpeg
            gst-launch-1.0 of the same camera source to ximagesink: raw, or encoded and decoded again
            (jpegenc ! jpegdec), then videoconvert ! ximagesink; use with the 1080p30 or 4k30 case
for each case, in rounds whose player order rotates. Per run it reads the player's CPU time from
/proc (whole process, and without Mesa's llvmpipe rendering threads), counts the frames drawn on
the screen from X DAMAGE events on the root window (a small C helper built here), and reads the
RSS at the end. Prints min / median / max over the rounds and the program's ratios to each peer.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = {"1080p30": (1920, 1080, 30), "1080p60": (1920, 1080, 60), "4k30": (3840, 2160, 30)}
PLAYERS = ["program", "ffplay", "gst", "ximagesink"]
SCREEN = (1920, 1080)
HZ = os.sysconf("SC_CLK_TCK")


def ensure_tools():
    """Installs what the peers and the frame counter need when it is missing (Debian, as root)."""
    need = []
    if not shutil.which("gst-launch-1.0"):
        need.append("gstreamer1.0-tools")
    if subprocess.run(["sh", "-c", "gst-inspect-1.0 videotestsrc && gst-inspect-1.0 videoconvert"],
                      capture_output=True).returncode != 0:
        need.append("gstreamer1.0-plugins-base")
    if subprocess.run(["sh", "-c", "gst-inspect-1.0 glimagesink"], capture_output=True).returncode != 0:
        need.append("gstreamer1.0-gl")
    if subprocess.run(["sh", "-c", "gst-inspect-1.0 ximagesink"], capture_output=True).returncode != 0:
        need.append("gstreamer1.0-x")
    if not os.path.exists("/usr/include/X11/extensions/Xdamage.h"):
        need.append("libxdamage-dev")
    for tool, package in (("ffplay", "ffmpeg"), ("openbox", "openbox"), ("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("wmctrl", "wmctrl"),
                          ("gcc", "gcc"), ("import", "imagemagick")):
        if not shutil.which(tool):
            need.append(package)
    if need:
        print("installing:", " ".join(need), flush=True)
        subprocess.run(["apt-get", "update"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + need, check=True,
                       stdout=subprocess.DEVNULL)


def build_counter(workdir):
    exe = os.path.join(workdir, "damagecount")
    subprocess.run(["gcc", "-O2", "-o", exe, os.path.join(HERE, "sidebyside", "damagecount.c"), "-lXdamage", "-lX11"],
                   check=True)
    return exe


def start_display(workdir):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN,
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    display = ":" + number.decode().strip()
    env = dict(os.environ, DISPLAY=display)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    return xvfb, wm, display


def thread_ticks(pid):
    """(whole process, without llvmpipe threads) CPU ticks, from each thread's stat."""
    whole = own = 0
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return 0, 0
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                comm = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])
        whole += ticks
        if not comm.startswith("llvmpipe"):
            own += ticks
    return whole, own


def process_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def player_command(player, case, build, home):
    w, h, fps = CASES[case]
    env = dict(os.environ)
    player, _, path = player.partition("-")
    if path:
        env["QUENROW_LIVE_VIEW"] = path
    if player in ("program", "baseline", "started", "basestarted"):
        env.update(HOME=home, QT_QPA_PLATFORM="xcb", REZERUDUD_CAMERA="sim", REZERUDUD_RESOLUTIONS="%dx%d" % (w, h), REZERUDUD_FPS=str(fps))
        return [os.path.join(build, "bin", "quenrow")], env
    if player in ("camraw", "camjpeg"):
        env.update(HOME=home, QT_QPA_PLATFORM="xcb", REZERUDUD_CAMERA="real",
                   GST_PLUGIN_PATH=os.path.join(build, "gstplugins"), FAKECAMERA="%s %dx%d" % (player[3:], w, h))
        return [os.path.join(build, "bin", "quenrow")], env
    if player in ("xraw", "xjpeg"):
        jpeg = player == "xjpeg"
        # The camera's own source, as the test provider's camera makes it.
        chain = ["videotestsrc", "is-live=true", "pattern=smpte", "!", "videobalance", "!",
                 "video/x-raw,format=%s,width=%d,height=%d,framerate=30/1" % ("I420" if jpeg else "YUY2", w, h)]
        if jpeg:
            chain += ["!", "jpegenc", "!", "jpegdec"]
        return ["gst-launch-1.0", "-q"] + chain + ["!", "videoconvert", "!", "ximagesink", "sync=true"], env
    if player == "ffplay":
        return ["ffplay", "-hide_banner", "-loglevel", "error", "-fs", "-an", "-f", "lavfi", "-i",
                "testsrc2=size=%dx%d:rate=%d" % (w, h, fps)], env
    sink = "ximagesink" if player == "ximagesink" else "glimagesink"
    return ["gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "!",
            "video/x-raw,width=%d,height=%d,framerate=%d/1" % (w, h, fps), "!", "videoconvert", "!",
            sink, "sync=true"], env


def window_ids(env):
    out = subprocess.run(["wmctrl", "-l"], env=env, capture_output=True, text=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


def make_full_screen(before, env):
    """The GStreamer sinks have no full-screen switch and no _NET_WM_PID: their new window, found
    through wmctrl, is made full screen by the window manager."""
    for _ in range(100):
        new = window_ids(env) - before
        if new:
            for window in new:
                subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,fullscreen"], env=env, capture_output=True)
            return
        time.sleep(0.1)
    raise RuntimeError("the sink's window did not appear")


# The live view starts turned by a quarter, which stands the simulated camera's page upright and its
# landscape frame a third of the screen wide; three quarter turns (the tool bar's rotate button, at
# this place on a 1920x1080 screen) make the frame fill the screen as the peers' pictures do, the
# page on its side.
ROTATE_BUTTON = (488, 1030)
# A 16:9 picture turned a quarter in a 16:9 screen: (9/16) squared of the screen's width.
STARTED_SHARE = (9.0 / 16.0) ** 2
BACKGROUND = "#096039"  # the live view's background, seen where no picture is


def pixel(env, x, y):
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         env=env, capture_output=True, text=True).stdout
    return out.split()[-2] if out else ""


def turn_to_fill_screen(pid, env):
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], env=env,
                   capture_output=True, timeout=20)
    time.sleep(1.5)
    for _ in range(3):
        subprocess.run(["xdotool", "mousemove", str(ROTATE_BUTTON[0]), str(ROTATE_BUTTON[1]), "click", "1"],
                       env=env, check=True)
        time.sleep(0.4)
    subprocess.run(["xdotool", "mousemove", str(SCREEN[0] // 2), "10"], env=env, check=True)
    time.sleep(0.5)
    # Left of where the frame stands at start: the picture, not the background, once it fills the screen.
    if pixel(env, 5, 300).lower() == BACKGROUND:
        raise RuntimeError("the program's picture does not fill the screen after turning it")


def run_one(player, case, args, display, counter, xvfb_pid):
    home = tempfile.mkdtemp(prefix="sbs-home-")
    runtime = tempfile.mkdtemp(prefix="sbs-xdg-")
    kind = player.partition("-")[0]
    build = args.baseline if kind in ("baseline", "basestarted") else args.build
    cmd, env = player_command(player, case, build, home)
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    before = window_ids(env)
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        if player in ("gst", "ximagesink", "xraw", "xjpeg"):
            make_full_screen(before, env)
        elif kind in ("program", "baseline", "camraw", "camjpeg"):
            turn_to_fill_screen(proc.pid, env)
        time.sleep(args.warmup)
        if proc.poll() is not None:
            raise RuntimeError("%s ended early (status %s)" % (player, proc.returncode))
        w0, o0 = thread_ticks(proc.pid)
        x0 = process_ticks(xvfb_pid)
        t0 = time.monotonic()
        out = subprocess.run([counter, str(args.seconds)], env=env, capture_output=True, text=True, check=True).stdout
        elapsed = time.monotonic() - t0
        w1, o1 = thread_ticks(proc.pid)
        x1 = process_ticks(xvfb_pid)
        rss = rss_mib(proc.pid)
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    fields = out.split()
    counted = dict(zip(fields[0::2], fields[1::2]))
    frames = int(counted["frames"])
    area = float(counted["area"])
    cpu = (w1 - w0) / HZ
    own = (o1 - o0) / HZ
    xcpu = (x1 - x0) / HZ
    per = lambda s: 1000.0 * s / frames if frames else float("inf")
    return {"fps": frames / elapsed, "screens": area / elapsed, "cpu": per(cpu), "own": per(own),
            "xserver": per(xcpu), "rss": rss, "load": cpu / elapsed}


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def triple(values, fmt):
    return "/".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--players", default=",".join(PLAYERS))
    parser.add_argument("--baseline", help="another build of the program, run as the player 'baseline'")
    args = parser.parse_args()
    cases = args.cases.split(",")
    players = args.players.split(",")
    if args.baseline and not any(p.partition("-")[0] in ("baseline", "basestarted") for p in players):
        players.append("baseline")
    ensure_tools()
    workdir = tempfile.mkdtemp(prefix="sidebyside-")
    counter = build_counter(workdir)
    xvfb, wm, display = start_display(workdir)
    results = {}
    print("screen %dx%d, %d rounds of %.0f s after %.0f s warm-up; load average at start %s"
          % (SCREEN[0], SCREEN[1], args.rounds, args.seconds, args.warmup, loadavg()), flush=True)
    try:
        for r in range(args.rounds):
            for case in cases:
                order = players[r % len(players):] + players[:r % len(players)]
                for player in order:
                    res = run_one(player, case, args, display, counter, xvfb.pid)
                    results.setdefault((case, player), []).append(res)
                    print("round %d %-8s %-8s %5.1f fps drawn (%5.1f screens/s), CPU/frame %6.1f ms, "
                          "without llvmpipe %6.1f ms, X server %5.1f ms, RSS %4.0f MiB, load %s"
                          % (r + 1, case, player, res["fps"], res["screens"], res["cpu"], res["own"],
                             res["xserver"], res["rss"], loadavg()), flush=True)
    finally:
        wm.terminate()
        xvfb.terminate()
        wm.wait()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    print("\nload average at end %s; min/median/max over %d rounds" % (loadavg(), args.rounds))
    print("| case | player | frames drawn/s | CPU per drawn frame (ms) | without llvmpipe (ms) | "
          "X server per frame (ms) | RSS (MiB) |")
    print("|---|---|---|---|---|---|---|")
    for case in cases:
        for player in players:
            rs = results.get((case, player))
            if not rs:
                continue
            print("| %s | %s | %s | %s | %s | %s | %s |" % (
                case, player, triple([x["fps"] for x in rs], "%.1f"), triple([x["cpu"] for x in rs], "%.1f"),
                triple([x["own"] for x in rs], "%.1f"), triple([x["xserver"] for x in rs], "%.1f"),
                triple([x["rss"] for x in rs], "%.0f")))
    subjects = [p for p in players if p.partition("-")[0] in ("program", "started", "camraw", "camjpeg")]
    if subjects:
        print("\nProgram / peer, medians (CPU: lower is better; frames: higher is better)")
        print("| case | program | peer | CPU per frame | without llvmpipe | frames drawn/s | RSS |")
        print("|---|---|---|---|---|---|---|")
        med = lambda case, player, key: statistics.median(x[key] for x in results[(case, player)])
        for case in cases:
            for subject in subjects:
                for peer in players:
                    if peer in subjects or (case, peer) not in results or (case, subject) not in results:
                        continue
                    print("| %s | %s | %s | %.2f | %.2f | %.2f | %.2f |" % (
                        case, subject, peer, med(case, subject, "cpu") / med(case, peer, "cpu"),
                        med(case, subject, "own") / med(case, peer, "own"),
                        med(case, subject, "fps") / med(case, peer, "fps"),
                        med(case, subject, "rss") / med(case, peer, "rss")))
    if "program" in players and "started" in players:
        print_split(cases, results)


def print_split(cases, results):
    """The program's CPU per frame split into what grows with the picture's area and the rest."""
    med = lambda case, player: statistics.median(x["cpu"] for x in results[(case, player)])
    print("\nProgram filling the screen against as started, medians: the frame covers the whole screen "
          "after three quarter turns and %.4f of it as started (a 16:9 frame turned a quarter); taking the "
          "cost that differs as proportional to the area drawn:" % STARTED_SHARE)
    print("| case | full screen (ms) | as started (ms) | picture at full screen (ms) | the rest (ms) |")
    print("|---|---|---|---|---|")
    for case in cases:
        if (case, "program") in results and (case, "started") in results:
            up, st = med(case, "program"), med(case, "started")
            picture = (up - st) / (1.0 - STARTED_SHARE)
            print("| %s | %.1f | %.1f | %.1f | %.1f |" % (case, up, st, picture, up - picture))


if __name__ == "__main__":
    sys.exit(main())
