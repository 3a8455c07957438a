#!/usr/bin/env python3
"""Playback benchmark read off the screen.

Runs every player on one Xvfb display numbered below 10 (a local display, so the players and
the sampler use X shared memory as on a desktop), with bench/screen's frame_sampler watching
the screen. The bench films (bench/films) carry their frame number in a strip at the top, so
what a person sees is measured, not what the players report:

  play rows (per film, SECONDS of playing, rounds interleaved player by player):
    CPU s (user+sys, whole process, /usr/bin/time) and its ratio to the floor, peak RSS,
    first frame on screen from process start, frames never on screen (numbers missing between
    the first and the last frame read off the screen), mpv's or the engine's dropped count.
    floor: ffmpeg decoding the film and converting it to bgr0, the least a software display
    must do.
  app rows (the real program, first film only): opened with the film (linked under the program's
    own suffix, .film), played with the "l" key for SECONDS, quit with ctrl+q: CPU and peak RSS.
  latency (the 10 s keyframe film, paused at 5.5 s): command to the right frame on screen.

    screen_run.py --after BUILD [--before BUILD] [--films DIR] [--seconds 20] [--rounds 3]
                  [--film NAME ...] [--no-app] [--no-latency] [--no-mpv]

BUILD is a build folder configured with -DVIDARNO_BUILD_BENCH=ON (playback_bench, frame_sampler
and vidarno-player built). The sampler of --after is used for every row.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEVNULL = subprocess.DEVNULL

# The conversion and decoding settings of the program's engine (src/platform/ui/mpv_engine.cpp),
# for the standalone mpv row that converts the same way.
PROGRAM_MPV_SETTINGS = [
    "--vd-lavc-dr=no", "--sws-allow-zimg=no", "--sws-fast=yes", "--sws-scaler=bilinear",
    "--video-latency-hacks=yes", "--demuxer-max-bytes=32MiB", "--demuxer-max-back-bytes=16MiB",
    "--hr-seek=yes",
]


def program_threads(w, h):
    """The decoder threads the engine picks for a picture size (mpv_engine_events.cpp)."""
    pixels = w * h
    if pixels <= 1280 * 720:
        return 2
    if pixels <= 1920 * 1088:
        return 3
    return min(8, max(4, -(-pixels // 2100000)))


def mono_ms():
    return time.monotonic() * 1000.0


def probe(film):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,r_frame_rate", "-of", "csv=p=0", film],
                         capture_output=True, text=True, check=True).stdout.strip()
    w, h, rate = out.split(",")[:3]
    num, den = rate.split("/")
    return int(w), int(h), float(num) / float(den)


class Xvfb:
    def __init__(self, width, height):
        self.proc = None
        for n in range(1, 10):
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (width, height),
                                     "-nolisten", "tcp"], stdout=DEVNULL, stderr=DEVNULL)
            self.env = dict(os.environ, DISPLAY=":%d" % n, QT_QPA_PLATFORM="xcb")
            for _ in range(100):
                if proc.poll() is not None:
                    break
                if subprocess.run(["xdpyinfo"], env=self.env, stdout=DEVNULL, stderr=DEVNULL).returncode == 0:
                    self.proc, self.name = proc, ":%d" % n
                    return
                time.sleep(0.1)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        raise SystemExit("no free X display below 10 (see /tmp/.X<n>-lock)")

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Sampler:
    """bench/screen's frame_sampler on the display; frames = [(monotonic ms, number)]."""

    def __init__(self, exe, env, seconds):
        self.frames = []
        self.proc = subprocess.Popen([exe, "--seconds", str(seconds), "--interval-us", "1000"], env=env,
                                     stdout=subprocess.PIPE, stderr=DEVNULL, text=True)
        first = self.proc.stdout.readline()
        if not first.startswith("ready"):
            raise SystemExit("frame_sampler did not start: " + first)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "frame":
                self.frames.append((float(parts[1]), int(parts[2])))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)
        self.thread.join(5)


def timed(cmd, tfile):
    return ["/usr/bin/time", "-f", "cpu=%U+%S rss_kb=%M", "-o", tfile] + cmd


def read_time(tfile):
    text = open(tfile).read()
    m = re.search(r"cpu=([0-9.]+)\+([0-9.]+) rss_kb=([0-9]+)", text)
    if not m:
        return None, None
    return float(m.group(1)) + float(m.group(2)), int(m.group(3)) / 1024.0


def never_shown(frames, after_ms=None):
    """Frames missing between the first and the last number read off the screen."""
    seen = {n for t, n in frames if after_ms is None or t >= after_ms}
    if not seen:
        return None
    return (max(seen) - min(seen) + 1) - len(seen)


class Bench:
    def __init__(self, args, xvfb, work):
        self.args, self.x, self.work = args, xvfb, work
        self.sampler_exe = os.path.join(args.after, "bench", "screen", "frame_sampler")

    def play(self, name, cmd, film_seconds, env=None, app=False):
        """Runs one player; gives a dict of its figures."""
        tfile = os.path.join(self.work, "time.txt")
        if os.path.exists(tfile):
            os.remove(tfile)
        sampler = Sampler(self.sampler_exe, self.x.env, film_seconds + 40)
        log = open(os.path.join(self.work, "out.txt"), "w+")
        start = mono_ms()
        proc = subprocess.Popen(timed(cmd, tfile), env=env or self.x.env, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            if app:
                self._drive_app(sampler, film_seconds)
            proc.wait(timeout=film_seconds + 60)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        time.sleep(0.2)
        sampler.stop()
        log.seek(0)
        out = log.read()
        log.close()
        cpu, rss = read_time(tfile) if os.path.exists(tfile) else (None, None)
        frames = self.last_frames = sampler.frames
        r = {"name": name, "cpu": cpu, "rss": rss,
             # The frame numbers near the film's start: no stray reading of other pictures.
             "first_ms": next((t - start for t, n in frames if n < 30), None),
             "never": never_shown(frames), "shown": len({n for _, n in frames})}
        if app:
            # The program's other windows and its menu bar confuse the sampler's search for the
            # picture: only its cost is taken.
            r["never"] = r["first_ms"] = None
        m = re.search(r"dropped_frames=(-?\d+)", out)
        r["dropped"] = int(m.group(1)) if m else None
        return r

    def _drive_app(self, sampler, seconds):
        wins = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "h264|hevc"],
                              env=self.x.env, capture_output=True, text=True).stdout.split()
        if not wins:
            return
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", wins[0]], env=self.x.env, stdout=DEVNULL, stderr=DEVNULL)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "l"], env=self.x.env)
        time.sleep(seconds)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], env=self.x.env)

    def latency(self, cmd, env=None):
        """Runs a latency driver (prints 'command NAME MS eq|lt FRAME'); gives {name: ms}."""
        sampler = Sampler(self.sampler_exe, self.x.env, 60)
        proc = subprocess.run(cmd, env=env or self.x.env, capture_output=True, text=True, timeout=120)
        time.sleep(0.2)
        sampler.stop()
        result = {}
        for line in proc.stdout.splitlines():
            p = line.split()
            if len(p) != 5 or p[0] != "command":
                continue
            name, at, kind, target = p[1], float(p[2]), p[3], int(p[4])
            hit = next((t for t, n in sampler.frames
                        if t >= at and (n == target if kind == "eq" else n < target)), None)
            result[name] = hit - at if hit is not None else None
        return result


def fmt(v, pattern="%.2f"):
    return "-" if v is None else pattern % v


def med(rows, key):
    vals = [r[key] for r in rows if r.get(key) is not None]
    return statistics.median(vals) if vals else None


def span(rows, key):
    vals = [r[key] for r in rows if r.get(key) is not None]
    return (min(vals), max(vals)) if vals else (None, None)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--after", required=True)
    ap.add_argument("--before")
    ap.add_argument("--films", default="/tmp/vidarno-bench-films")
    ap.add_argument("--film", action="append",
                    help="film names (default: h264-1080p-g10s.mp4 h264-720p60-g10s.mp4 h264-2160p-g10s.mp4)")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--no-app", action="store_true")
    ap.add_argument("--no-latency", action="store_true")
    ap.add_argument("--no-mpv", action="store_true")
    args = ap.parse_args()
    films = args.film or ["h264-1080p-g10s.mp4", "h264-720p60-g10s.mp4", "h264-2160p-g10s.mp4"]
    if not all(os.path.exists(os.path.join(args.films, f)) for f in films):
        subprocess.run(["bash", os.path.join(ROOT, "bench", "films", "make_films.sh"), args.films], check=True)

    builds = [("after", args.after)] + ([("before", args.before)] if args.before else [])
    work = tempfile.mkdtemp(prefix="vidarno-screen-bench.")
    home = os.path.join(work, "home")
    os.makedirs(home)
    x = Xvfb(3840, 2400)
    print("display %s, %g s per run, %d rounds" % (x.name, args.seconds, args.rounds), flush=True)
    bench = Bench(args, x, work)
    secs = args.seconds
    try:
        table = {}
        for film in films:
            path = os.path.join(args.films, film)
            w, h, fps = probe(path)
            players = [("floor (ffmpeg decode + bgr0)",
                        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-benchmark", "-t", str(secs),
                         "-threads", "0", "-i", path, "-vf", "format=bgr0", "-f", "null", "-"])]
            for label, b in builds:
                players.append(("program %s" % label,
                                 [os.path.join(b, "bench", "playback", "playback_bench"), path, str(secs)]))
            if not args.no_mpv:
                base = ["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--ao=null", "--no-audio",
                        "--geometry=+0+0", "--length=%g" % secs, "--really-quiet",
                        "--script=" + os.path.join(ROOT, "bench", "playback", "mpv_probe.lua"),
                        "--msg-level=all=no,mpv_probe=info"]
                players.append(("mpv, program's settings",
                                base + PROGRAM_MPV_SETTINGS + ["--vd-lavc-threads=%d" % program_threads(w, h), path]))
                players.append(("mpv, defaults", base + [path]))
            rows = {p[0]: [] for p in players}
            for rnd in range(args.rounds):
                for name, cmd in players:
                    r = bench.play(name, cmd, secs)
                    rows[name].append(r)
                    print("  %s round %d %-30s cpu %s rss %s first %s never %s dropped %s" % (
                        film, rnd + 1, name, fmt(r["cpu"]), fmt(r["rss"], "%.0f"), fmt(r["first_ms"], "%.0f"),
                        r["never"], r["dropped"]), flush=True)
            table[film] = (rows, fps)

        app_rows = {}
        if not args.no_app:
            # The program opens its own kind of file, known by the suffix.
            film = os.path.join(work, os.path.splitext(films[0])[0] + ".film")
            os.symlink(os.path.join(args.films, films[0]), film)
            env = dict(x.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
            for rnd in range(args.rounds):
                for label, b in builds:
                    name = "real program %s" % label
                    r = bench.play(name, [os.path.join(b, "src", "vidarno-player"), film], secs, env=env, app=True)
                    app_rows.setdefault(name, []).append(r)
                    print("  app round %d %-22s cpu %s rss %s first %s never %s" % (
                        rnd + 1, name, fmt(r["cpu"]), fmt(r["rss"], "%.0f"), fmt(r["first_ms"], "%.0f"),
                        r["never"]), flush=True)

        lat = {}
        if not args.no_latency:
            film = os.path.join(args.films, "h264-1080p-g10s.mp4")
            for rnd in range(args.rounds):
                for label, b in builds:
                    lat.setdefault("program %s" % label, []).append(
                        bench.latency([os.path.join(b, "bench", "playback", "playback_bench"), film, "latency"]))
                if not args.no_mpv:
                    for label, extra in (("mpv, program's settings", PROGRAM_MPV_SETTINGS), ("mpv, defaults", [])):
                        lat.setdefault(label, []).append(bench.latency(
                            [sys.executable, os.path.join(ROOT, "bench", "playback", "mpv_latency.py"), film,
                             "--vo=x11", "--geometry=+0+0", *extra]))
                print("  latency round %d done" % (rnd + 1), flush=True)

        print()
        for film, (rows, fps) in table.items():
            floor = med(rows["floor (ffmpeg decode + bgr0)"], "cpu")
            print("%s (%g fps, %g s played; medians of %d rounds, CPU range in brackets)" % (
                film, fps, secs, args.rounds))
            print("  %-30s %7s %16s %9s %12s %12s %8s" % ("", "CPU s", "x floor", "peak RSS", "first frame",
                                                          "never shown", "dropped"))
            for name, rs in rows.items():
                c = med(rs, "cpu")
                lo, hi = span(rs, "cpu")
                ratio = "%.2f (%.2f-%.2f)" % (c / floor, lo / floor, hi / floor) if c and floor else "-"
                print("  %-30s %7s %16s %8sM %10sms %12s %8s" % (
                    name, fmt(c), ratio, fmt(med(rs, "rss"), "%.0f"), fmt(med(rs, "first_ms"), "%.0f"),
                    fmt(max((r["never"] for r in rs if r["never"] is not None), default=None), "%d"),
                    fmt(max((r["dropped"] for r in rs if r["dropped"] is not None), default=None), "%d")))
        if app_rows:
            print("real program, %s, played with l for %g s (medians; never shown: the worst round)" % (films[0], secs))
            for name, rs in app_rows.items():
                print("  %-30s cpu %ss  peak RSS %sM  first frame %sms  never shown %s" % (
                    name, fmt(med(rs, "cpu")), fmt(med(rs, "rss"), "%.0f"), fmt(med(rs, "first_ms"), "%.0f"),
                    fmt(max((r["never"] for r in rs if r["never"] is not None), default=None), "%d")))
        if lat:
            print("key latency on screen, h264-1080p-g10s.mp4 from 5.5 s (medians, ms; '-' the right frame never showed)")
            keys = ["step_forward", "step_back", "jump_10s", "reverse_start"]
            print("  %-30s" % "" + "".join("%15s" % k for k in keys))
            for name, runs in lat.items():
                cells = []
                for k in keys:
                    vals = [r[k] for r in runs if r.get(k) is not None]
                    cells.append("%15s" % (fmt(statistics.median(vals), "%.1f") if vals else "-"))
                print("  %-30s" % name + "".join(cells))
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
