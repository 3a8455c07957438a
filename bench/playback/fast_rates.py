#!/usr/bin/env python3
"""Fast forward read off the screen: this program beside standalone mpv.

Each player puts a bench film (bench/films, every frame carries its number) at 1 s and plays it
forward at one rate for SECONDS (less where the film would end first) on one Xvfb display, while
bench/screen's frame_sampler reads the frame numbers off the screen. The rounds are interleaved
rate by rate and player by player, so that every player sees the same load; the load average is
taken at the start of every run. This program is `playback_bench FILM rate RATE SECONDS` (its
MoviePlayer in a window of the film's size); mpv is standalone mpv with --speed (--vo=x11), as
shuttle_mpv.py drives it.

Per player and rate: distinct pictures a second on screen, the longest time one picture stayed
while the rate ran (from the first new picture on; the wait for that one is given apart), and
the film seconds moved on screen per second, divided by the rate. Medians over the rounds, the
range in brackets.

    fast_rates.py --build BUILD [--before BUILD] [--film FILM] [--display :N] [--seconds 8]
                  [--rounds 3] [--rates 4 8 16 32]

BUILD is a build folder configured with -DVIDARNO_BUILD_BENCH=ON (playback_bench and
frame_sampler built); the sampler of --build reads for every player.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpv_latency import Mpv  # noqa: E402

DEVNULL = subprocess.DEVNULL


def mono_ms():
    return time.monotonic() * 1000.0


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Sampler:
    """frame_sampler over the whole bench; `frames` is a list of (monotonic ms, frame number)."""

    def __init__(self, exe, env):
        self.proc = subprocess.Popen([exe, "--seconds", "100000"], env=env, stdout=subprocess.PIPE,
                                     stderr=DEVNULL, text=True)
        self.frames = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            p = line.split()
            if len(p) == 3 and p[0] == "frame":
                self.frames.append((float(p[1]), int(p[2])))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def figures(frames, start, stop, rate, fps):
    """The figures of one run from what the sampler read between start and stop."""
    before = [n for t, n in frames if t < start and n >= 0]
    prev = first = before[-1] if before else -1
    changes = []
    for t, n in frames:
        if start <= t <= stop and n >= 0 and n != prev:
            changes.append((t, n))
            prev = n
    seconds = (stop - start) / 1000.0
    r = {"shown": len(changes) / seconds, "first_ms": changes[0][0] - start if changes else None,
         "hold_ms": None, "accuracy": None}
    if changes:
        times = [t for t, _ in changes] + [stop]
        r["hold_ms"] = max(b - a for a, b in zip(times, times[1:]))
        r["accuracy"] = (changes[-1][1] - first) / fps / seconds / rate
    return r


def run_program(build, film, rate, seconds, env, sampler):
    out = subprocess.run([os.path.join(build, "bench", "playback", "playback_bench"), film, "rate", str(rate),
                          str(seconds)], env=env, capture_output=True, text=True, timeout=seconds + 120).stdout
    vals = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    time.sleep(0.2)
    return float(vals["start_mono_ms"]), float(vals["stop_mono_ms"])


def run_mpv(film, rate, seconds, env, sampler):
    old = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = env["DISPLAY"]
    try:
        mpv = Mpv(film, ["--vo=x11", "--geometry=0:0"])
    finally:
        if old is None:
            del os.environ["DISPLAY"]
        else:
            os.environ["DISPLAY"] = old
    try:
        mpv.settle(1.0)
        mpv.send("seek", 1, "absolute+exact")
        mpv.settle(1.0)
        start = mono_ms()
        mpv.send("set_property", "speed", rate)
        mpv.send("set_property", "pause", False)
        mpv.settle(seconds)
        stop = mono_ms()
    finally:
        try:
            mpv.close()
        except subprocess.TimeoutExpired:
            mpv.proc.kill()
            mpv.proc.wait()
    time.sleep(0.2)
    return start, stop


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--before")
    ap.add_argument("--film", default="/tmp/vidarno-bench-films/h264-1080p-g10s.mp4")
    ap.add_argument("--display", default=":61")
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--rates", type=float, nargs="+", default=[4, 8, 16, 32])
    args = ap.parse_args()

    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=r_frame_rate:format=duration", "-of", "default=nw=1", args.film],
                           capture_output=True, text=True, check=True).stdout
    vals = dict(line.split("=", 1) for line in probe.split())
    num, den = vals["r_frame_rate"].split("/")
    fps, duration = float(num) / float(den), float(vals["duration"])

    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            stdout=DEVNULL, stderr=DEVNULL)
    env = dict(os.environ, DISPLAY=args.display, QT_QPA_PLATFORM="xcb")
    for _ in range(50):
        if subprocess.run(["xdpyinfo"], env=env, stdout=DEVNULL, stderr=DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    sampler = Sampler(os.path.join(args.build, "bench", "screen", "frame_sampler"), env)
    players = [("program", lambda *a: run_program(args.build, *a))]
    if args.before:
        players.insert(0, ("program before", lambda *a: run_program(args.before, *a)))
    players.append(("mpv --speed", run_mpv))
    rows = {}
    try:
        for rnd in range(args.rounds):
            for rate in args.rates:
                seconds = min(args.seconds, (duration - 2) / rate)
                for name, run in players:
                    la = load()
                    start, stop = run(args.film, rate, seconds, env, sampler)
                    r = figures(sampler.frames, start, stop, rate, fps)
                    r["load"] = la
                    rows.setdefault((rate, name), []).append(r)
                    print(f"round={rnd + 1} rate={rate:g} player={name.replace(' ', '_')} run_s={seconds:.2f} "
                          f"load={la:.1f} shown_per_s={r['shown']:.1f} first_ms={r['first_ms']} "
                          f"longest_hold_ms={r['hold_ms']} accuracy={r['accuracy']}", flush=True)
    finally:
        sampler.stop()
        xvfb.terminate()
        xvfb.wait(10)

    def cell(rs, key, pattern):
        vals = [r[key] for r in rs if r[key] is not None]
        if not vals:
            return "-"
        med = pattern % statistics.median(vals)
        return med if len(vals) == 1 else "%s (%s–%s)" % (med, pattern % min(vals), pattern % max(vals))

    print()
    print("| rate | player | pictures a second | longest hold ms | first new picture ms | accuracy | load |")
    print("|---|---|---|---|---|---|---|")
    for rate in args.rates:
        for name, _ in players:
            rs = rows.get((rate, name), [])
            print(f"| {rate:g}× | {name} | {cell(rs, 'shown', '%.1f')} | {cell(rs, 'hold_ms', '%.0f')} | "
                  f"{cell(rs, 'first_ms', '%.0f')} | {cell(rs, 'accuracy', '%.2f')} | {cell(rs, 'load', '%.1f')} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
