#!/usr/bin/env python3
"""End-to-end runs of the real program under Xvfb, driven with xdotool.

Each scenario starts vidarno-player on its own X display, acts as a user would (keys, menu
shortcuts), and checks what a person would see: which windows exist, their sizes, and whether
the picture and the info line change. Screenshots go to the folder given by --shots (default: a
temporary folder) so that a person can look at them.

Usage: e2e.py PROGRAM [--shots DIR]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SAMPLE = os.path.join(ROOT, "data", "sample.film")


class Failure(Exception):
    pass


def run(cmd, env, check=True, timeout=20):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    if check and r.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(cmd), r.stderr.strip()))
    return r.stdout


def wait_for(what, fn, timeout=20.0, interval=0.2):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = fn()
        if last:
            return last
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, width=1280, height=1024):
        self.number = None
        for n in range(90, 140):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
                self.number = n
                break
        if self.number is None:
            raise Failure("no free X display")
        self.proc = subprocess.Popen(
            ["Xvfb", ":%d" % self.number, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":%d" % self.number
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        wait_for("Xvfb", lambda: run(["xdpyinfo"], self.env, check=False) != "", timeout=15)

    def start_window_manager(self):
        """Starts openbox and waits until it announces itself on the root window."""
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: "window id #" in run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env, check=False), timeout=15)

    def close(self):
        wm = getattr(self, "wm", None)
        if wm is not None:
            wm.terminate()
            try:
                wm.wait(5)
            except subprocess.TimeoutExpired:
                wm.kill()
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Program:
    def __init__(self, display, program, args, env_extra=None):
        env = dict(display.env)
        env.update(env_extra or {})
        self.display = display
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([program] + args, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def windows(self, name=None):
        cmd = ["xdotool", "search", "--onlyvisible"]
        cmd += ["--pid", str(self.proc.pid)] if name is None else ["--name", name]
        out = run(cmd, self.display.env, check=False)
        return [w for w in out.split() if w]

    def title(self, wid):
        return run(["xdotool", "getwindowname", wid], self.display.env, check=False).strip()

    def geometry(self, wid):
        out = run(["xdotool", "getwindowgeometry", "--shell", wid], self.display.env)
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def place(self, wid):
        """The window's content as the screen shows it: left, top, width, height (xwininfo's
        absolute position, which holds with or without a window manager's frame)."""
        out = run(["xwininfo", "-id", wid], self.display.env)
        v = {}
        for line in out.splitlines():
            k, _, rest = line.strip().partition(":")
            if k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                v[k] = int(rest)
        return v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"]

    def key(self, wid, *keys):
        run(["xdotool", "windowfocus", "--sync", wid], self.display.env, check=False)
        for k in keys:
            run(["xdotool", "key", "--clearmodifiers", k], self.display.env)
            time.sleep(0.25)

    def alive(self):
        return self.proc.poll() is None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.alive():
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def shot(display, path, region=None):
    cmd = ["import", "-window", "root"]
    if region:
        cmd += ["-crop", "%dx%d+%d+%d" % region]
    run(cmd + [path], display.env)
    return path


def mean_brightness(display, path, region):
    """Mean brightness (0..1) of a region of a screenshot."""
    x, y, w, h = region
    out = run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
               "-format", "%[fx:mean]", "info:"], display.env)
    return float(out.strip())


def crop(display, path, region, out):
    x, y, w, h = region
    run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", out], display.env)
    return out


def differ(display, a, b, region, workdir):
    """The fraction of pixels of a region that differ between two screenshots."""
    ca = crop(display, a, region, os.path.join(workdir, "diff-a.png"))
    cb = crop(display, b, region, os.path.join(workdir, "diff-b.png"))
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", ca, cb, "null:"],
                       env=display.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return float(r.stderr.split()[0]) / float(region[2] * region[3])
    except (ValueError, IndexError):
        raise Failure("compare failed: " + r.stderr)


def bright_fraction(display, path, region, workdir):
    """The fraction of pixels of a region that are near white (text of the status line)."""
    c = crop(display, path, region, os.path.join(workdir, "bright.png"))
    out = run(["convert", c, "-colorspace", "Gray", "-threshold", "80%", "-format", "%[fx:mean]", "info:"],
              display.env)
    return float(out.strip())


def only_window(prog, name, timeout=20):
    def find():
        ws = prog.windows(name)
        return ws[0] if ws else None
    return wait_for("a window named " + name, find, timeout)


# --- scenarios ---------------------------------------------------------------------------------

def start_without_a_film(program, shots):
    """Started without a film it shows the Open dialog; cancelled, the menu-bar window stays and
    File > Open works from it; a film chosen in the dialog opens in a player window; Quit ends."""
    d = Display()
    p = Program(d, program, [])
    try:
        dialog = only_window(p, "^Open$")
        shot(d, os.path.join(shots, "1-open-dialog.png"))
        p.key(dialog, "Escape")
        app = only_window(p, "^Vidarno Player$")
        wait_for("the dialog to go", lambda: not p.windows("^Open$"))
        if not p.alive():
            raise Failure("the program ended when the dialog was cancelled")
        shot(d, os.path.join(shots, "1-menu-window.png"))
        p.key(app, "ctrl+o")
        dialog = only_window(p, "^Open$")
        run(["xdotool", "windowfocus", "--sync", dialog], d.env, check=False)
        run(["xdotool", "type", "--delay", "5", os.path.join(ROOT, "tests", "fixtures", "film-640x360.film")], d.env)
        run(["xdotool", "key", "Return"], d.env)
        player = only_window(p, "^film-640x360$")
        _, _, w, h = p.geometry(player)
        if w != 640:
            raise Failure("the player window is %dx%d, expected the film's width 640" % (w, h))
        shot(d, os.path.join(shots, "1-player.png"))
        p.key(player, "ctrl+q")
        wait_for("the program to quit", lambda: not p.alive(), timeout=15)
        if p.proc.returncode != 0:
            raise Failure("the program exited with %d" % p.proc.returncode)
    except Failure:
        print(p.output()[-3000:], file=sys.stderr)
        raise
    finally:
        p.stop()
        d.close()


def sample_film_follows_the_keys(program, shots, workdir):
    """The sample film opens at its fitted size; with the info line on, the keys l, l, j and space
    drive it: the picture moves while it plays and stands still once stopped."""
    d = Display()
    p = Program(d, program, [SAMPLE])
    try:
        win = only_window(p, "Sample")
        wx, wy, ww, wh = p.geometry(win)
        if ww != 640 or wh < 384:
            raise Failure("the window is %dx%d, expected 640 wide with the film's 384-pixel fit" % (ww, wh))
        menubar = wh - 384
        # Without the controller bar the window is the picture plus 16 pixels, and the info line
        # (top 19 pixels above the bottom) stands on black below the picture.
        p.key(win, "ctrl+shift+c")
        wait_for("the window to lose the controller band", lambda: p.geometry(win)[3] == menubar + 376)
        time.sleep(0.8)
        picture = (wx + 40, wy + menubar + 40, 560, 280)
        info = (wx + 5, wy + menubar + 361, 200, 12)
        idle = shot(d, os.path.join(shots, "2-opened.png"))
        if bright_fraction(d, idle, info, workdir) > 0.005:
            raise Failure("the info line shows text before it was asked for")
        p.key(win, "ctrl+shift+i", "l")
        time.sleep(1.5)
        a = shot(d, os.path.join(shots, "2-playing-a.png"))
        time.sleep(0.8)
        b = shot(d, os.path.join(shots, "2-playing-b.png"))
        if differ(d, a, b, picture, workdir) < 0.01:
            raise Failure("the picture did not move while playing")
        if bright_fraction(d, b, info, workdir) < 0.02:
            raise Failure("the info line shows nothing after Show Info")
        p.key(win, "l", "j")
        time.sleep(1.5)
        c = shot(d, os.path.join(shots, "2-reversing.png"))
        p.key(win, "space")
        time.sleep(1.2)
        e = shot(d, os.path.join(shots, "2-stopped-a.png"))
        time.sleep(1.0)
        f = shot(d, os.path.join(shots, "2-stopped-b.png"))
        if differ(d, c, e, picture, workdir) < 0.01:
            raise Failure("the picture did not move while reversing")
        if differ(d, e, f, picture, workdir) > 0.002:
            raise Failure("the picture still moves after space stopped it")
        # Full screen covers the screen; Escape brings back the window at the film's width.
        p.key(win, "ctrl+f")
        wait_for("full screen", lambda: p.geometry(win)[2:] == (1280, 1024))
        shot(d, os.path.join(shots, "2-full-screen.png"))
        p.key(win, "Escape")
        wait_for("the window to come back", lambda: p.geometry(win)[2] == 640)
        if not p.alive():
            raise Failure("the program ended")
    except Failure:
        print(p.output()[-3000:], file=sys.stderr)
        raise
    finally:
        p.stop()
        d.close()


def full_screen_keeps_the_place(program, shots, with_wm):
    """Full screen covers the screen, and leaving it brings the window back where it was, at its
    fitted size, time after time: under a window manager that takes the full-screen state, and
    on a bare X server, where the window covers the screen by itself."""
    d = Display()
    tag = "wm" if with_wm else "bare"
    p = None
    try:
        if with_wm:
            d.start_window_manager()
        p = Program(d, program, [SAMPLE])
        win = only_window(p, "Sample")
        wait_for("the fitted window", lambda: p.place(win)[2] == 640)
        # Away from the corner, so that a window put back at 0,0 shows.
        run(["xdotool", "windowmove", "--sync", win, "200", "150"], d.env, check=False)
        time.sleep(0.5)
        home = p.place(win)
        if home[0] < 150 or home[1] < 100:
            raise Failure("the window did not move away from the corner: %s" % (home,))
        fitted = home[2:]
        menubar = fitted[1] - 384
        # Escape gives the fit at the film's width; the Full Screen command ends at actual size.
        ways_out = [("Escape", (640, 384 + menubar)), ("ctrl+f", (640, 376 + menubar))]
        for i in range(4):
            key, size = ways_out[i % 2]
            p.key(win, "ctrl+f")
            try:
                wait_for("full screen", lambda: p.place(win) == (0, 0, 1280, 1024), timeout=5)
            except Failure:
                raise Failure("round %d: full screen shows the window at %s" % (i + 1, p.place(win)))
            time.sleep(0.3)
            shot(d, os.path.join(shots, "3-%s-full-%d.png" % (tag, i + 1)))
            p.key(win, key)
            want = home[:2] + size
            try:
                wait_for("the window back in place", lambda: p.place(win) == want, timeout=5)
            except Failure:
                raise Failure("round %d: after %s the window is at %s, expected %s" %
                              (i + 1, key, p.place(win), want))
            time.sleep(0.3)
            if p.place(win) != want:
                raise Failure("round %d: the window moved on to %s after coming back" % (i + 1, p.place(win)))
            shot(d, os.path.join(shots, "3-%s-back-%d.png" % (tag, i + 1)))
        if not p.alive():
            raise Failure("the program ended")
    except Failure:
        if p is not None:
            print(p.output()[-3000:], file=sys.stderr)
        raise
    finally:
        if p is not None:
            p.stop()
        d.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--shots")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "convert", "compare", "xdpyinfo", "xwininfo", "xprop", "openbox"):
        if shutil.which(tool) is None:
            print("e2e: %s is missing (scripts/install-deps.sh installs it)" % tool, file=sys.stderr)
            return 1
    workdir = tempfile.mkdtemp(prefix="vidarno-e2e-")
    shots = args.shots or workdir
    os.makedirs(shots, exist_ok=True)
    scenarios = [
        ("start without a film", lambda: start_without_a_film(args.program, shots)),
        ("sample film follows the keys", lambda: sample_film_follows_the_keys(args.program, shots, workdir)),
        ("full screen keeps the place, bare X", lambda: full_screen_keeps_the_place(args.program, shots, False)),
        ("full screen keeps the place, openbox", lambda: full_screen_keeps_the_place(args.program, shots, True)),
    ]
    passed = failed = 0
    for name, fn in scenarios:
        t0 = time.monotonic()
        try:
            fn()
            passed += 1
            print("e2e: %-40s ok (%.1f s)" % (name, time.monotonic() - t0))
        except (Failure, subprocess.TimeoutExpired) as e:
            failed += 1
            print("e2e: %-40s FAILED: %s" % (name, e))
    print("screenshots: " + shots)
    print("e2e: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
