#!/usr/bin/env python3
"""Headless runs that behave like the window: zindle draws offscreen as its window would, so
what hangs on an ad's first drawing (impression pixels, the zero of touch times, taps that do
not count yet) happens alike with and without a window.

usage: check_headless.py ZINDLE ADNET_SERVER WORKDIR CASE        (exit 77: no Xvfb)
"""
import json
import os
import shutil
import subprocess
import sys
import urllib.parse

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views  # noqa: E402
import check_flex as flex  # noqa: E402  (same arguments; its markup and helpers)

ZINDLE, WORK, CASE = sys.argv[1], flex.WORK, flex.CASE


def requests_of(server):
    """The server's log as (method, target) pairs: the ad request without its query (it
    carries the device's own identifier and times), every other target whole."""
    out = []
    for line in server.log():
        parts = line.split(" ")
        if len(parts) < 2 or parts[0] not in ("GET", "POST"):
            continue
        target = parts[1]
        if target.startswith("/ad_source.php"):
            target = "/ad_source.php"
        out.append((parts[0], target))
    return sorted(out)


def without_times(tree):
    """A dump with the values that depend on when it was taken left out."""
    if isinstance(tree, dict):
        return {k: without_times(v) for k, v in tree.items() if k not in ("progress",)}
    if isinstance(tree, list):
        return [without_times(v) for v in tree]
    return tree


def run_script(mode, lines, server):
    data = os.path.join(WORK, mode, "data")
    os.makedirs(os.path.dirname(data), exist_ok=True)
    script = os.path.join(WORK, mode, "run.zs")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    common = ["--data-dir", data, "--script", script, "--ad-server", server.url, "--seed", "5"]
    if mode == "window":
        command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", ZINDLE] + common
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    else:
        command = [ZINDLE, "--headless", "--virtual-time"] + common
        env = dict(os.environ)
    done = subprocess.run(command, capture_output=True, text=True, timeout=180, env=env)
    expect(done.returncode == 0, "%s: zindle exited with %d: %s" %
           (mode, done.returncode, done.stderr.strip()[-2000:]))
    return done.stdout.splitlines()


def same_as_window():
    if not shutil.which("xvfb-run"):
        raise e2e.Skip("xvfb-run is not installed")
    orb = flex.screen(20, 24)
    results = {}
    for mode in ("headless", "window"):
        server = e2e.Server(flex.ads.SERVER, WORK,
                            flex.with_click_page([flex.flex("f1", flex.MARKUP)]))
        try:
            dump = os.path.join(WORK, mode, "final.json")
            # The ad is drawn as it arrives; the tap comes after its 2 s of ignored touches.
            log = run_script(mode, ["alert 1", "wait 3", "tap " + orb, "wait 1.5",
                                    "dump " + dump, "quit"], server)
            with open(dump, encoding="utf-8") as f:
                tree = json.loads(json.dumps(json.load(f)).replace(server.url, "{base}"))
            log = [l.replace(server.url, "{base}") for l in log]
            results[mode] = (log, requests_of(server), server.bodies("/click?ad=f1"), tree)
        finally:
            server.stop()
    (h_log, h_requests, h_clicks, h_tree), (w_log, w_requests, w_clicks, w_tree) = \
        results["headless"], results["window"]
    print("  headless requests: %r" % h_requests)
    expect(h_requests == w_requests, "the same requests with and without a window:\n"
           "  headless %r\n  window   %r" % (h_requests, w_requests))
    expect(("GET", "/pixel/cpm?ad=f1") in h_requests, "the impression pixel goes headless too")
    expect(len(h_clicks) == 1 and len(w_clicks) == 1, "one click each: %r %r" %
           (h_clicks, w_clicks))
    h_touches = h_clicks[0]["interactions"]["container"]["touches"]
    w_touches = w_clicks[0]["interactions"]["container"]["touches"]
    expect([flex.record(r)[:3] for r in h_touches] == [flex.record(r)[:3] for r in w_touches],
           "the same touch records: %r %r" % (h_touches, w_touches))
    # Times from the first drawing: exact on the virtual clock, within the machine's
    # jitter in the window.
    for h, w in zip(h_touches, w_touches):
        expect(abs(flex.record(h)[3] - flex.record(w)[3]) < 0.5,
               "touch times from the first drawing agree: %r %r" % (h_touches, w_touches))
    opened = [l for l in h_log if l.startswith("open URL")]
    expect(opened and opened == [l for l in w_log if l.startswith("open URL")],
           "the click answer is followed alike: %r %r" % (h_log, w_log))
    expect(without_times(h_tree) == without_times(w_tree),
           "the same screen at the end:\n  headless %s\n  window   %s" %
           (json.dumps(without_times(h_tree))[:3000], json.dumps(without_times(w_tree))[:3000]))


def sample_rotation_flex_tap():
    # The server's own rotation: a text ad, then after 60 s the "pulse" flex ad. No
    # screenshot is taken: the run's own drawing sends its pixels and lets it take a tap.
    server = e2e.Server(flex.ads.SERVER, WORK)
    try:
        log = flex.ads.run(server.url, ["alert 1", "wait 61", "dump " + flex.dump_path("flex"),
                                        "wait 2", "tap " + flex.screen(160, 24), "wait 2"])
        expect(not [l for l in open(flex.ads.APP.path("run.zs")) if "screenshot" in l],
               "the script takes no screenshot")
        shown = flex.containers(flex.load("flex"))
        expect(len(shown) == 1 and shown[0]["firstRendered"],
               "the flex ad is in the banner and drawn: %r" % [v["class"] for v in
                                                              flex.ad_views(flex.load("flex"))])
        for pixel in ("/pixel/cpm?ad=flex-pulse", "/pixel/track?ad=flex-pulse"):
            expect(len(server.requests(pixel)) == 1, "%s goes once: %r" % (pixel, server.log()))
        clicks = server.bodies("/click?ad=flex-pulse")
        expect(len(clicks) == 1, "the tap clicks the flex ad: %r" % server.log())
        # The container counts from its first drawing, as the flip brought it in (60 s).
        touches = clicks[0]["interactions"]["container"]["touches"]
        expect(len(touches) == 2 and all(2 < flex.record(r)[3] < 3.5 for r in touches),
               "times from the first drawing: %r" % touches)
        print("  click: %s" % json.dumps(clicks[0]))
        print("  pixels: %r" % server.requests("/pixel/"))
        expect("AdNet: Did receive ad" in log, "the first ad arrives")
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [same_as_window, sample_rotation_flex_tap]))
