#!/usr/bin/env python3
"""Key latency of standalone mpv, the peer of `playback_bench FILM latency`.

Starts mpv paused on the film with a JSON IPC socket, puts it at 5.5 s (between keyframes) and
times each command to the first new frame shown: for a forward step the change of "time-pos"
(mpv sets it as the frame goes to the video output); for the commands that seek (a step back,
a jump, reverse play) the "playback-restart" event, which mpv sends once the first frame at the
new place is shown (time-pos moves to a seek's target at once, before any frame). Prints
latency_<name>_ms=… lines, and for a screen sampler (bench/playback/screen_run.py) a line
"command NAME MONOTONIC_MS eq|lt FRAME" per command: the frame that must show for it (eq), or
that a frame before it must show (lt). MPV_LATENCY_FPS gives the film's rate (default 30).

    mpv_latency.py FILM [extra mpv options...]
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time


class Mpv:
    def __init__(self, film, extra):
        self.dir = tempfile.mkdtemp(prefix="mpv-latency.")
        self.path = os.path.join(self.dir, "ipc")
        self.proc = subprocess.Popen(
            ["mpv", "--no-config", "--pause", "--keep-open=yes", "--hwdec=no", "--no-audio",
             "--ao=null", "--really-quiet", "--input-ipc-server=" + self.path, *extra, film],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(self.path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.buf = b""
        self.pos = None
        self.changed_at = None
        self.restart_at = None
        self.send("observe_property", 1, "time-pos")

    def send(self, *args):
        self.sock.sendall(json.dumps({"command": list(args)}).encode() + b"\n")

    def pump(self, timeout):
        """Reads what mpv sent within timeout seconds; records time-pos changes."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        now = time.monotonic()
        self.buf += data
        while b"\n" in self.buf:
            line, self.buf = self.buf.split(b"\n", 1)
            msg = json.loads(line)
            if msg.get("event") == "playback-restart":
                self.restart_at = now
            if msg.get("event") == "property-change" and msg.get("name") == "time-pos":
                if msg.get("data") is not None and msg["data"] != self.pos:
                    self.pos = msg["data"]
                    self.changed_at = now

    def settle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(max(0.001, end - time.monotonic()))

    def time_to_frame(self, name, delta, *command, seeks=True, limit=10.0):
        self.settle(0.3)
        self.changed_at = self.restart_at = None
        fps = float(os.environ.get("MPV_LATENCY_FPS", "30"))
        shown_frame = round((self.pos or 0) * fps)
        start = time.monotonic()
        self.send(*command)
        kind, target = ("lt", shown_frame) if delta is None else ("eq", shown_frame + delta)
        print("command %s %.1f %s %d" % (name, start * 1000, kind, target), flush=True)
        shown = lambda: self.restart_at if seeks else self.changed_at
        while shown() is None and time.monotonic() - start < limit:
            self.pump(0.05)
        return (shown() - start) * 1000 if shown() else -1

    def close(self):
        try:
            self.send("quit")
        except OSError:
            pass
        self.proc.wait(timeout=10)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    mpv = Mpv(sys.argv[1], sys.argv[2:])
    try:
        mpv.settle(1.0)
        mpv.send("seek", 5.5, "absolute+exact")
        mpv.settle(0.8)
        results = [
            ("step_forward", mpv.time_to_frame("step_forward", 1, "frame-step", seeks=False)),
            ("step_back", mpv.time_to_frame("step_back", -1, "frame-back-step")),
        ]
        fps = float(os.environ.get("MPV_LATENCY_FPS", "30"))
        results.append(("jump_10s", mpv.time_to_frame("jump_10s", round(10 * fps), "seek", 10, "relative+exact")))
        # Reverse play: mpv's backward direction, playing; it restarts playback from a seek.
        mpv.send("set_property", "pause", False)
        results.append(("reverse_start", mpv.time_to_frame("reverse_start", None, "set_property", "play-dir",
                                                           "backward")))
        for name, ms in results:
            print(f"latency_{name}_ms={ms:.1f}")
    finally:
        mpv.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
