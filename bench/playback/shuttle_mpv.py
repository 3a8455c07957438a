#!/usr/bin/env python3
"""The shuttle figures of standalone mpv, the peer of `playback_bench FILM shuttle`.

Reads what mpv shows off the X screen with the screen sampler (bench/screen, frame_sampler), on
a bench film (bench/films), and drives mpv over its JSON IPC: each rate for SECONDS from the same
places as playback_bench (reverse rates are mpv's backward mode, play-dir=backward, with
--speed; forward rates --speed), reverse start, steps back (frame-back-step) right after
playing, repeated and cold, the exact 10 s jump, mpv's peak memory during 30 s of reverse play
and its CPU at 32x. Prints key=value lines named as playback_bench names them.

    DISPLAY=:N shuttle_mpv.py SAMPLER FILM [SECONDS]
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpv_latency import Mpv  # noqa: E402

FPS = 30.0


class Sampler:
    """The screen sampler, running; `seen` is a list of (monotonic ms, frame number)."""

    def __init__(self, tool, seconds):
        self.proc = subprocess.Popen([tool, "--display", os.environ["DISPLAY"], "--seconds", str(seconds)],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.seen = []
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "frame":
                self.seen.append((float(parts[1]), int(parts[2])))

    def last(self):
        return self.seen[-1][1] if self.seen else -1

    def wait_for(self, pred, since_ms, limit_s=10.0):
        """Milliseconds from since_ms to the first frame after it that pred accepts; -1: none."""
        end = time.monotonic() + limit_s
        while time.monotonic() < end:
            for t, n in list(self.seen):
                if t >= since_ms and pred(n):
                    return t - since_ms
            time.sleep(0.002)
        return -1.0

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=5)


def now_ms():
    return time.monotonic() * 1000.0


def proc_cpu_s(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_hwm_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def open_mpv(film, at):
    mpv = Mpv(film, ["--vo=x11", "--geometry=0:0"])
    mpv.settle(1.0)
    mpv.send("seek", at, "absolute+exact")
    mpv.settle(0.8)
    return mpv


def close(mpv):
    try:
        mpv.close()
    except subprocess.TimeoutExpired:
        mpv.proc.kill()
        mpv.proc.wait()


def play(mpv, rate):
    mpv.send("set_property", "speed", abs(rate))
    mpv.send("set_property", "play-dir", "backward" if rate < 0 else "forward")
    mpv.send("set_property", "pause", False)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, film = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    duration = float(subprocess.check_output(
        ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", film], text=True))
    frame_at = lambda s: int(round(s * FPS))
    sampler = Sampler(tool, 100000)
    try:
        for rate in ([-1, -2, -8, -32, 4, 8, 16, 32] if seconds > 0 else []):
            mpv = open_mpv(film, duration - 1 if rate < 0 else 1)
            first = sampler.last()
            cpu0 = proc_cpu_s(mpv.proc.pid)
            t0 = now_ms()
            play(mpv, rate)
            time.sleep(seconds)
            cpu = proc_cpu_s(mpv.proc.pid) - cpu0
            close(mpv)
            run = [(t, n) for t, n in sampler.seen if t0 <= t <= t0 + seconds * 1000 and n >= 0]
            shown = wrong = 0
            prev = last = first
            t_first = t_last = None
            for t, n in run:
                if n == prev:
                    continue
                shown += 1
                if (rate < 0) != (n < prev):
                    wrong += 1
                if t_first is None:
                    t_first, moved_from = t, n
                prev = last = n
                t_last = t
            steady = ((last - moved_from) / FPS / ((t_last - t_first) / 1000) / rate
                      if t_first is not None and t_last > t_first else 0)
            print(f"rate={rate} run_s={seconds:.2f} shown_per_s={shown / seconds:.1f} out_of_order={wrong} "
                  f"accuracy_pictures={(last - first) / FPS / seconds / rate:.3f} accuracy_steady={steady:.3f} "
                  f"cpu_cores={cpu / seconds:.2f}", flush=True)

        for at in (duration / 2, (duration / 2 // 10) * 10 + 9.9):
            mpv = open_mpv(film, at)
            start = sampler.last()
            t0 = now_ms()
            play(mpv, -1)
            ms = sampler.wait_for(lambda n: 0 <= n < start, t0)
            close(mpv)
            print(f"reverse_start_at_{at:.1f}s_ms={ms:.1f}", flush=True)

        mpv = open_mpv(film, duration / 2 - 2.5)
        mpv.send("set_property", "pause", False)
        time.sleep(2)
        mpv.send("set_property", "pause", True)
        time.sleep(0.3)
        n = sampler.last()
        t0 = now_ms()
        mpv.send("frame-back-step")
        print(f"step_back_after_play_ms={sampler.wait_for(lambda k: k == n - 1, t0):.1f}", flush=True)
        times = []
        for i in range(2, 12):
            time.sleep(0.05)
            t0 = now_ms()
            mpv.send("frame-back-step")
            ms = sampler.wait_for(lambda k, want=n - i: k == want, t0)
            if ms < 0:
                print(f"step_back_lost_at={n - i}")
                break
            times.append(ms)
        if times:
            print(f"step_back_repeated_mean_ms={sum(times) / len(times):.1f}\n"
                  f"step_back_repeated_max_ms={max(times):.1f}", flush=True)
        cold = duration / 2 + 5.5
        mpv.send("seek", cold, "absolute+exact")
        mpv.settle(0.8)
        t0 = now_ms()
        mpv.send("frame-back-step")
        print(f"step_back_cold_ms={sampler.wait_for(lambda k: k == frame_at(cold) - 1, t0):.1f}", flush=True)
        frm = duration / 2 - 4.5
        mpv.send("seek", frm, "absolute+exact")
        mpv.settle(0.8)
        t0 = now_ms()
        mpv.send("seek", frm + 10, "absolute+exact")
        print(f"jump_10s_exact_ms={sampler.wait_for(lambda k: k == frame_at(frm + 10), t0):.1f}", flush=True)
        close(mpv)

        mpv = open_mpv(film, duration - 0.5)
        before = proc_hwm_mb(mpv.proc.pid)
        play(mpv, -1)
        time.sleep(30)
        print(f"rss_before_reverse_mb={before:.1f}\npeak_rss_reverse_30s_mb={proc_hwm_mb(mpv.proc.pid):.1f}",
              flush=True)
        close(mpv)
    finally:
        sampler.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
