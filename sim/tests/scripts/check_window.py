#!/usr/bin/env python3
"""Runs zindle in window mode on a virtual X display with a short script and checks the
screenshot it takes: the 480 x 320 screen with the ball and a white answer on it.

usage: check_window.py ZINDLE WORKDIR        (exit 77: no virtual display to be had)
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

ZINDLE, WORK = sys.argv[1], sys.argv[2]


def read_png(path):
    """Answers (width, height, rows of RGBA tuples) of an 8-bit RGBA or RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), "8-bit RGB or RGBA expected"
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def main():
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    shot = os.path.join(WORK, "window.png")
    script = os.path.join(WORK, "window.zs")
    with open(script, "w") as f:
        f.write("alert 1\nwait 0.3\nshake\nwait 1.8\nscreenshot %s\nquit\n" % shot)
    done = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", ZINDLE,
                           "--no-ads", "--data-dir", os.path.join(WORK, "data"), "--seed", "5",
                           "--script", script], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        print("FAILED: zindle exited with %d: %s" % (done.returncode, done.stderr.strip()))
        return 1
    log = done.stdout.splitlines()
    if len(log) < 10 or not all(line.startswith("randomID: ") for line in log):
        print("FAILED: expected the reveal's tick lines on standard output, got %r" % log[:5])
        return 1
    width, height, rows = read_png(shot)
    if (width, height) != (480, 320):
        print("FAILED: the screenshot is %d x %d, not 480 x 320" % (width, height))
        return 1
    # The ball: its body, a ring around the dark answer window, stands out from the screen.
    background = rows[300][240]
    ball = [rows[int(134 + 105 * math.sin(a / 18 * math.pi))][int(245 + 105 * math.cos(a / 18 * math.pi))]
            for a in range(36)]
    differ = sum(1 for p in ball if max(abs(p[i] - background[i]) for i in range(3)) > 30)
    if differ < len(ball) * 0.9:
        print("FAILED: no ball on the screen (%d of %d points differ)" % (differ, len(ball)))
        return 1
    # The answer: white text over the ball's dark window.
    white = sum(1 for y in range(125, 205) for x in range(190, 300) if min(rows[y][x]) > 220)
    if white < 40:
        print("FAILED: no answer text in the ball's window (%d white points)" % white)
        return 1
    print("passed window: %d tick lines, %d white answer points" % (len(log), white))
    return 0


if __name__ == "__main__":
    sys.exit(main())
