#!/usr/bin/env python3
"""Runs zindle in window mode on a virtual X display with a short script and checks the
screenshot it takes: the 480 x 320 screen with the ball and a white answer on it.

usage: check_window.py ZINDLE WORKDIR        (exit 77: no virtual display to be had)
"""
import math
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect  # noqa: E402

ZINDLE, WORK = sys.argv[1], sys.argv[2]


def needs_xvfb():
    if not shutil.which("xvfb-run"):
        raise e2e.Skip("xvfb-run is not installed")


def window():
    shot = os.path.join(WORK, "window.png")
    script = os.path.join(WORK, "window.zs")
    with open(script, "w") as f:
        f.write("alert 1\nwait 0.3\nshake\nwait 1.8\nscreenshot %s\nquit\n" % shot)
    done = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", ZINDLE,
                           "--no-ads", "--data-dir", os.path.join(WORK, "data"), "--seed", "5",
                           "--script", script], capture_output=True, text=True, timeout=120)
    expect(done.returncode == 0,
           "zindle exited with %d: %s" % (done.returncode, done.stderr.strip()))
    log = done.stdout.splitlines()
    expect(len(log) >= 10 and all(line.startswith("randomID: ") for line in log),
           "expected the reveal's tick lines on standard output, got %r" % log[:5])
    width, height, rows = e2e.read_png(shot)
    expect((width, height) == (480, 320),
           "the screenshot is %d x %d, not 480 x 320" % (width, height))
    # The ball: its body, a ring around the dark answer window, stands out from the screen.
    background = rows[300][240]
    ball = [rows[int(134 + 105 * math.sin(a / 18 * math.pi))][int(245 + 105 * math.cos(a / 18 * math.pi))]
            for a in range(36)]
    differ = sum(1 for p in ball if max(abs(p[i] - background[i]) for i in range(3)) > 30)
    expect(differ >= len(ball) * 0.9,
           "no ball on the screen (%d of %d points differ)" % (differ, len(ball)))
    # The answer: white text over the ball's dark window.
    white = sum(1 for y in range(125, 205) for x in range(190, 300) if min(rows[y][x]) > 220)
    expect(white >= 40, "no answer text in the ball's window (%d white points)" % white)
    print("  %d tick lines, %d white answer points" % (len(log), white))


if __name__ == "__main__":
    sys.exit(e2e.main("window", WORK, [window], needs=needs_xvfb))
