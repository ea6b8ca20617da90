#!/usr/bin/env python3
"""Runs the app headless through zindle scripts and checks what it logs and shows.

usage: check_app.py ZINDLE WORKDIR CASE

Each case runs one or more scripts (a run is one start of the app; the data folder carries
over between runs) and checks the log lines and the view-tree dumps the scripts wrote.
"""
import os
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views  # noqa: E402
from e2e import BALL  # noqa: E402

ZINDLE, WORK, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
APP = e2e.App(ZINDLE, WORK)
dump_path, load = APP.dump_path, APP.load

# Points of the layout, in screen coordinates.
OFF_BALL = "20 150"
SETTINGS = "440 296"
DONE = "240 241"
KIND = {0: "90 98", 1: "190 98", 2: "290 98", 3: "390 98"}
ACTIVATION = {0: "140 170", 1: "340 170"}
LOG_LINE = "randomID: %i, additionalID: %i"


def run(lines, seed=None):
    """Runs one script without ads; answers the log lines (standard output)."""
    return APP.run(lines, ["--no-ads"] + (["--seed", str(seed)] if seed is not None else []),
                   timeout=120)


def alert(tree):
    found = views(tree, "AlertView")
    return found[0] if found else None


def answer(tree):
    tips = views(tree, "TextView")
    expect(len(tips) == 1, "one answer view on the ball screen, found %d" % len(tips))
    return tips[0]


def segments(tree):
    found = views(tree, "SegmentedControl")
    expect(len(found) == 2, "the settings screen shows two segmented controls")
    return found[0]["selectedSegment"], found[1]["selectedSegment"]


def settings_showing(tree):
    return any(v["class"] == "SegmentedControl" for v in views(tree))


def ball_showing(tree):
    return any(v["class"] == "ImageView" for v in views(tree))


def ticks(log):
    expect(all(line.startswith("randomID: ") and ", additionalID: " in line for line in log),
           "only tick lines in the log: %r" % log[:3])
    return len(log)


def set_up(kind, activation):
    """Lines that dismiss the disclaimer for good and choose the settings."""
    return ["alert 1", "tap " + SETTINGS, "wait 1.1", "tap " + KIND[kind],
            "tap " + ACTIVATION[activation], "tap " + DONE, "wait 1.1"]


# ---- cases ----

def first_start():
    log = run(["dump " + dump_path("start"), "alert 0", "tap " + SETTINGS, "wait 1.1",
               "dump " + dump_path("settings")])
    expect(log == [], "nothing is logged before an ask")
    a = alert(load("start"))
    expect(a is not None, "the disclaimer shows at the first start")
    expect(a["title"] == "Disclaimer", "the alert's title is Disclaimer")
    expect(a["buttons"] == ["OK", "Don't show"], "buttons OK and Don't show")
    expect(len(a["message"]) > 40, "the disclaimer has a message")
    expect(ball_showing(load("start")), "the ball screen shows behind the disclaimer")
    expect(segments(load("settings")) == (0, 0), "free answer and shake are chosen at first")


def disclaimer_runs():
    run(["alert 0"])
    run(["dump " + dump_path("second"), "alert 1"])
    expect(alert(load("second")) is not None, "after OK the disclaimer shows again")
    run(["dump " + dump_path("third")])
    expect(alert(load("third")) is None, "after Don't show the disclaimer stays away")
    # Pressing a button of an alert that is not there fails the script.
    done = APP.attempt(["alert 0"], ["--no-ads"], timeout=60, script="bad.zs")
    expect(done.returncode != 0 and done.stdout == "",
           "a missing alert fails the run, with the reason on standard error only")


def stored_settings():
    run(set_up(2, 1))
    run(["tap " + SETTINGS, "wait 1.1", "dump " + dump_path("settings")])
    expect(segments(load("settings")) == (2, 1), "stored settings select their segments")


def flips():
    run(["alert 1", "tap " + SETTINGS, "wait 0.5", "dump " + dump_path("flipping"),
         "wait 0.6", "dump " + dump_path("settings"), "tap " + DONE, "wait 1.1",
         "dump " + dump_path("ball")])
    expect(settings_showing(load("flipping")) and not ball_showing(load("flipping")),
           "mid-flip the dump already shows the settings screen (its model)")
    expect(settings_showing(load("settings")), "tag 1 opens the settings screen")
    expect(ball_showing(load("ball")) and not settings_showing(load("ball")),
           "the Done button returns to the ball")


def reveal_ticks():
    # Waits sit half a tick off the 0.1 s grid: 0.95 s is after tick 9, 1.05 s after tick 10.
    log = run(set_up(1, 0) + [
        "shake", "wait 0.95", "dump " + dump_path("t9"),
        "wait 0.1", "dump " + dump_path("t10"),
        "wait 0.5", "dump " + dump_path("t15"),
        "wait 0.1", "dump " + dump_path("t16"),
        "wait 1.4", "dump " + dump_path("t30"),
        "wait 0.1", "dump " + dump_path("t31"),
        "wait 5"], seed=1)
    expect(ticks(log) == 31, "31 log lines for one reveal, got %d" % len(log))
    expect(len(set(log)) == 1, "every tick logs the same draw")
    t9, t10, t15, t16 = (answer(load(n)) for n in ("t9", "t10", "t15", "t16"))
    t30, t31 = answer(load("t30")), answer(load("t31"))
    expect(t9["alpha"] == 0 and t9["text"] == "", "nothing shows before tick 10")
    expect(t10["alpha"] == 1 and t10["text"] in ("Yes", "No"), "the answer shows on tick 10")
    expect(t10["transform"][0] == 1 and t10["transform"][3] == 1, "at full size on tick 10")
    expect(t15["transform"][0] == 1, "still full size on tick 15")
    expect(abs(t16["transform"][0] - 0.8) < 1e-6 and abs(t16["transform"][3] - 0.8) < 1e-6,
           "settled at 0.8 on tick 16")
    expect(t30["alpha"] == 1, "still there on tick 30")
    expect(t31["alpha"] == 0 and t31["transform"][0] < 1e-4, "gone on tick 31")
    expect(log[0] == "randomID: %d, additionalID: 0" % (1 if t10["text"] == "No" else 0),
           "the log line names the draw shown")


def sizes():
    # Many free answers: each is set by its line count, and all three sizes come up.
    lines = set_up(0, 0)
    for i in range(14):
        lines += ["shake", "wait 1.05", "dump " + dump_path("a%d" % i), "wait 2.5"]
    log = run(lines, seed=7)
    expect(ticks(log) == 31 * 14, "31 ticks per reveal")
    table = {1: (38, [245, 170]), 2: (28, [245, 165]), 3: (23, [245, 160])}
    seen = set()
    for i in range(14):
        tip = answer(load("a%d" % i))
        count = len(tip["text"].split("\n"))
        expect(tip["fontName"] == "Trebuchet MS", "answers use Trebuchet MS")
        if count in table:
            seen.add(count)
            size, centre = table[count]
            expect(tip["fontSize"] == size and tip["center"] == centre,
                   "%r: %d lines at %s, %s" % (tip["text"], count, size, centre))
    expect(seen == {1, 2, 3}, "answers of one, two and three lines came up: %s" % seen)


def ignored_triggers():
    log = run(set_up(0, 0) + [
        "shake", "wait 0.05", "shake", "tap " + BALL, "wait 0.5", "shake",
        "wait 2.0", "accel 2 0 0", "wait 0.5", "dump " + dump_path("end"), "wait 3"], seed=3)
    expect(ticks(log) == 31, "one reveal only while it runs: %d lines" % len(log))
    log = run(["shake", "wait 3.5", "shake", "wait 3.5"], seed=3)
    expect(ticks(log) == 62, "after a reveal has ended a new one starts")


def two_fingers():
    # Two-finger yes, asked by touch.
    log = run(set_up(3, 1) + [
        "tap " + BALL, "wait 1.05", "dump " + dump_path("one"), "wait 2.5",
        "tap2 %s %s" % (BALL, OFF_BALL), "wait 1.05", "dump " + dump_path("first"), "wait 2.5",
        "tap2 %s %s" % (OFF_BALL, BALL), "wait 1.05", "dump " + dump_path("second"),
        "wait 2.5", "tap2 %s 400 40" % OFF_BALL, "tap " + OFF_BALL, "shake", "wait 4"])
    expect(ticks(log) == 93, "three reveals: the ball untouched and a shake ask nothing")
    expect(answer(load("one"))["text"] == "No", "one finger on the ball: No")
    expect(answer(load("first"))["text"] == "Yes", "two fingers, the first on the ball: Yes")
    expect(answer(load("second"))["text"] == "Yes", "two fingers, the second on the ball: Yes")
    # Two-finger yes, asked by shaking.
    log = run(["tap " + SETTINGS, "wait 1.1", "tap " + ACTIVATION[0], "tap " + DONE,
               "wait 1.1", "down2 %s 400 40" % OFF_BALL, "shake", "up2", "wait 1.05",
               "dump " + dump_path("held"), "wait 2.5", "shake", "wait 1.05",
               "dump " + dump_path("none"), "wait 2.5", "tap " + BALL, "wait 4"])
    expect(ticks(log) == 62, "two reveals; a touch on the ball asks nothing")
    expect(answer(load("held"))["text"] == "Yes", "a shake with two fingers down: Yes")
    expect(answer(load("none"))["text"] == "No", "a shake with no finger down: No")


def launch_without_web_engine():
    # A headless run that shows no page maps neither the web engine (a module loaded on the
    # first page) nor SDL and the audio and Wayland libraries it links (opened for a window
    # only): the dynamic loader names every library it maps.
    import subprocess
    needed = subprocess.run(["readelf", "-d", ZINDLE], capture_output=True, text=True).stdout
    # The address-sanitizer build maps both at start on purpose (its leak checker cannot
    # follow libraries opened later): nothing to check for those in that build.
    unused = {}
    if "zindle-webkit" not in needed:
        unused["web engine"] = ("webkit", "libgtk", "gstreamer", "zindle-webkit")
    if "libSDL2" not in needed:
        unused["window"] = ("libSDL2", "libpulse", "libasound", "libwayland")
    if not unused:
        print("this build maps the web engine and SDL at start (address sanitizer)")
        return
    script = APP.path("quit.zs")
    with open(script, "w") as f:
        f.write("quit\n")
    done = subprocess.run([ZINDLE, "--headless", "--no-ads", "--data-dir", APP.data,
                           "--script", script], capture_output=True, text=True,
                          env=dict(os.environ, LD_DEBUG="libs"), timeout=60)
    expect(done.returncode == 0, "zindle quits: %s" % done.stderr[-2000:])
    mapped = [l for l in done.stderr.splitlines() if "calling init:" in l]
    expect(any("libcairo" in l for l in mapped), "the loader reports what it maps: %r" % mapped)
    for what, names in unused.items():
        found = [l for l in mapped if any(n in l for n in names)]
        expect(not found, "no %s library is mapped: %r" % (what, found))


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [first_start, disclaimer_runs, stored_settings, flips,
                                   reveal_ticks, sizes, ignored_triggers, two_fingers,
                                   launch_without_web_engine]))
