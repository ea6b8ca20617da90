#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks that nothing happens the user did not
ask for: no call without the user's tap and a confirmation, no canvas panel that cannot be
closed, no click lost to a refresh.

usage: check_safety.py ZINDLE ADNET_SERVER WORKDIR CASE

The cases with web pages need the web engine (a private Xvfb); they exit with 77 (skipped)
when it cannot run here.
"""
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views, one  # noqa: E402
from e2e import BANNER, landing_ad  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
dump, load = APP.dump, APP.load

# The first 28-point block of a page in the browser, under its 44-point navigation bar.
FIRST_BLOCK = "240 58"
REFUSED = "Refused a link to another app the user did not tap: "


def page(title, body, script=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title><script>%s</script></head>"
            "<body style='margin:0'>%s</body></html>" % (title, script, body))


def block(href, text, element_id="b"):
    return ("<a id='%s' href='%s' style='display:block;height:28px;margin:0'>%s</a>"
            % (element_id, href, text))


def alerts(tree):
    """Every alert on screen: the platform's, and the ad's call question."""
    return [v for w in tree["windows"] for v in views(w)
            if v["class"] in ("AlertView", "AdNetClickToCallAlert")]


def labels(tree):
    return [v.get("text") for w in tree["windows"] for v in views(w, "Label")]


def engine_check(tree):
    if e2e.web_engine_failed(tree):
        raise e2e.Skip("the web engine cannot run here")


def run_browser(pages, lines, version=None):
    """A fresh start whose ad click lands in the browser on /landing/start; runs the lines
    after the page has loaded. Answers (base URL, app log, server)."""
    all_pages = {"/click": {"redirect_url": "{base}/landing/start"}}
    all_pages.update(pages)
    server = e2e.Server(SERVER, WORK, {"ads": [landing_ad("url")], "pages": all_pages})
    APP.forget()
    args = ["--ad-server", server.url] + (["--system-version", version] if version else [])
    try:
        log = APP.run(e2e.start_lines(APP.data) + ["tap " + BANNER, "wait 3", dump("shown")] +
                      list(lines), args)
        return server.url, log, server
    finally:
        server.stop()


# ---- cases ----

def script_tel_dials_nothing():
    # The page's own script clicks its tel: link and sets its address to another; a frame
    # starts at a tel: address. (A link the user taps inside a frame asks first: the creative
    # matrix has that row.)
    script = ("document.getElementById('b').click();"
              "location.href = 'tel:555-0111';")
    body = (block("tel:555-0114", "a link nobody taps") +
            "<iframe src='tel:555-0112' style='height:10px'></iframe>"
            "<script>%s</script>" % script)
    for version in ("2.2.1", "3.1"):
        _, log, _ = run_browser({"/landing/start": page("Script", body)},
                                ["wait 1", dump("after")], version)
        shown = load("shown")
        engine_check(shown)
        after = load("after")
        opened = [l for l in log if l.startswith("open URL")]
        expect(not opened, "%s: nothing leaves the app: %r" % (version, opened))
        expect(not [l for l in log if l.startswith("calling ")], "%s: nothing is dialled" % version)
        expect(not alerts(shown) and not alerts(after),
               "%s: no question shows: %r" % (version, alerts(after)))
        expect("Calling" not in labels(after), "%s: no calling screen" % version)
        refused = [l for l in log if l.startswith(REFUSED)]
        expect(sorted(refused) == sorted(REFUSED + n for n in
                                          ("tel:555-0114", "tel:555-0111", "tel:555-0112")),
               "%s: the script's click, its address and the frame's were refused: %r"
               % (version, log))
        expect(one(after, "WebView")["url"].endswith("/landing/start"),
               "%s: the page stays" % version)
        print("  %s: %d refusals, nothing opened, no alert" % (version, len(refused)))


def tapped_tel_is_confirmed():
    body = block("tel:555-0123", "Call us: 555-0123")
    for version, question, buttons in (("2.2.1", "Call 555-0123?", ["Cancel", "Call"]),
                                       ("3.1", "555-0123", ["Cancel", "Call"])):
        _, log, _ = run_browser({"/landing/start": page("Call", body)}, [
            "tap " + FIRST_BLOCK, "wait 1", dump("asked"), "alert 0", "wait 1", dump("declined"),
            "tap " + FIRST_BLOCK, "wait 1", "alert 1", "wait 1", dump("called")], version)
        engine_check(load("shown"))
        asked = alerts(load("asked"))
        expect(len(asked) == 1 and asked[0]["title"] == question and
               asked[0]["buttons"] == buttons,
               "%s: one question before the call: %r" % (version, asked))
        expect(not alerts(load("declined")), "%s: Cancel takes it away" % version)
        dialled = [l for l in log if l.startswith("calling ")]
        expect(dialled == ["calling 555-0123"],
               "%s: one call, after the second tap's Call: %r" % (version, dialled))
        expect("Calling" in labels(load("called")), "%s: the calling screen shows" % version)
        print("  %s: asked %r, declined, then called" % (version, asked[0]["title"]))


# The canvas panel lies at (80, 12.5), 320 x 295; its close button sits in the top right
# corner (288, 4, 28 x 28 within the panel); a page's first 28-point block is its top strip.
CANVAS_CLOSE_BUTTON = "382 30.5"
CANVAS_FIRST_BLOCK = "240 26"
CANVAS_LEAVES = page("Canvas", "<p>canvas</p>",
                     "var adnet = {};"
                     "function cb(url, title) {"
                     " top.location.href = location.protocol + '//localhost:' + location.port +"
                     " '/landing/away'; }")


def canvas_left_can_still_close():
    for how, lines, reason in (
            ("close button", ["tap " + CANVAS_CLOSE_BUTTON], "canvas closed: close button"),
            ("closecanvas", ["tap " + CANVAS_FIRST_BLOCK], "canvas closed: closecanvas")):
        server = e2e.Server(SERVER, WORK, {
            "ads": [landing_ad("canvas")],
            "pages": {"/click": {"redirect_url": "{base}/landing/new-ball"},
                      "/static/iphone/canvas.html": CANVAS_LEAVES,
                      "/landing/away": page("Away", block("adnet://closecanvas", "Close"))}})
        APP.forget()
        try:
            log = APP.run(e2e.start_lines(APP.data) + [
                "tap " + BANNER, "wait 3", dump("away")] + lines + ["wait 2", dump("closed")],
                ["--ad-server", server.url])
        finally:
            server.stop()
        away = load("away")
        engine_check(away)
        panel = one(away, "AdNetCanvasWebView")
        expect(panel["url"].startswith("http://localhost:") and
               panel["url"].endswith("/landing/away"),
               "%s: the canvas page took the whole panel elsewhere: %r" % (how, panel["url"]))
        buttons = [v for v in views(panel, "Button") if v.get("title") == "X"]
        expect(len(buttons) == 1 and buttons[0]["frame"] == [288, 4, 28, 28],
               "%s: a close button shows away from the canvas host: %r" % (how, buttons))
        closed = [l for l in log if l.startswith("canvas closed")]
        expect(closed == [reason], "%s: the panel closed once: %r" % (how, closed))
        tree = load("closed")
        expect(len(tree["windows"]) == 1, "%s: the screen is the app's again" % how)
        expect(one(tree, "AdNetView")["hidden"] is False, "%s: the banner shows" % how)
        print("  %s: %s" % (how, closed[0]))


def late_click_answer_opens():
    # The click answer comes 8 s (real time) after the tap, which is made just before the
    # banner's 60-second refresh; a short settle limit lets virtual time go on meanwhile, so
    # the fresh ad swaps in and its flip ends before the answer is in. Each turn waits at most
    # 0.05 s of real time while the click is in flight: the 50 turns to the swap take about
    # 2.5 s (a sanitized build several times that, still short of 8 s), and the 250 after it
    # outlast the answer.
    answer = json.dumps({"redirect_url": "{base}/landing/late"})
    server = e2e.Server(SERVER, WORK, {
        # A flex ad holds no view that keeps it: only the click in flight keeps it alive.
        "ads": [{"6": "video", "8": "The ad that was tapped", "jsonp_url": "{base}/click?ad=f1",
                 "markup": {"ta": [0, 0, 320, 48], "itid": 0,
                            "v": [{"t": "bg", "f": [0, 0, 320, 48]},
                                  {"t": "l", "f": [12, 12, 296, 24], "x": "Tap me"}]}},
                landing_ad("video", jsonp_url="{base}/click?ad=c2", text="The fresh ad")],
        "pages": {"/click": {"fault": "slow", "seconds": 8, "body": answer,
                             "type": "application/json"}}})
    APP.forget()
    try:
        # The screenshot draws the flex ad, which starts its touch clock.
        log = APP.run(e2e.start_lines(APP.data) + [
            "screenshot " + APP.path("before.png"), "wait 57.5", "tap " + BANNER] +
                      ["wait 0.05"] * 50 + [dump("swapped")] + ["wait 0.05"] * 250 +
                      ["wait 2", dump("after")],
                      ["--ad-server", server.url, "--settle-limit", "0.05"])
        server_log = server.log()
    finally:
        server.stop()
    opened = [l for l in log if l.startswith("open URL")]
    expect(opened == ["open URL %s/landing/late" % server.url],
           "the late answer is carried out: %r" % opened)
    requests = [l for l in server_log if l.startswith("GET /ad_source.php")]
    clicks = [i for i, l in enumerate(server_log) if " /click" in l]
    expect(len(requests) >= 2 and len(clicks) == 1, "two ads, one click: %r" % server_log)
    second = [i for i, l in enumerate(server_log) if l.startswith("GET /ad_source.php")][1]
    expect(second < clicks[0], "the fresh ad was served before the click was answered")
    # Before the answer came, the tapped ad's view had gone: the fresh ad alone showed.
    banner = one(load("swapped"), "AdNetView")
    shown = [v for v in banner["subviews"]]
    expect(len(shown) == 1 and shown[0]["class"] == "AdNetOldSchoolSingleAdView" and
           "transition" not in json.dumps(banner),
           "the flip had ended, only the fresh ad's view in the banner: %r" % banner)
    print("  answered after the refresh: %s" % opened[0])


def needs_display():
    if not os.environ.get("DISPLAY") and not shutil.which("Xvfb"):
        raise e2e.Skip("no X display and no Xvfb")


WEB_CASES = [script_tel_dials_nothing, tapped_tel_is_confirmed, canvas_left_can_still_close]

if __name__ == "__main__":
    needs = needs_display if CASE in [c.__name__ for c in WEB_CASES] else None
    sys.exit(e2e.main(CASE, WORK, WEB_CASES + [late_click_answer_opens], needs=needs))
