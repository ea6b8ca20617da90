#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks the landing screens of ad clicks.

usage: check_landing.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case serves given ads (--ads) whose clicks lead to the server's landing pages, taps the
banner in zindle scripts on virtual time, and checks the app's log and view-tree dumps. The
pages are shown by the web engine; a case exits with 77 (skipped) when it cannot run here.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views, one  # noqa: E402
from e2e import (BANNER, BROWSER_DONE, BROWSER_TOP, CANVAS_CLOSE, CANVAS_OPEN,  # noqa: E402
                 landing_ad)

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
dump, load = APP.dump, APP.load

# A landing page's blocks are 28 points tall from the top of the page, which starts under
# the 44-point navigation bar.
NEXT_LINK = "240 58"


def block(index):
    return "240 %d" % (BROWSER_TOP + 28 * index + 14)


class Server(e2e.Server):
    """adnet-server serving the given answers (its log lines stamped with the time they came)."""

    def __init__(self, ads):
        super().__init__(SERVER, WORK, ads)


def run(server, lines):
    """Runs one script against the server; answers the app's log lines."""
    return APP.run(lines, ["--ad-server", server.url])


def close(numbers, wanted):
    return len(numbers) == len(wanted) and all(abs(a - b) < 1e-4 for a, b in zip(numbers, wanted))


def centre(view, origin=(0, 0)):
    x, y, w, h = view["frame"]
    return "%g %g" % (origin[0] + x + w / 2, origin[1] + y + h / 2)


def start_lines():
    return e2e.start_lines(APP.data)


def engine_check(tree):
    if e2e.web_engine_failed(tree):
        shown = alerts(tree)
        if shown and "could not be loaded" in json.dumps(shown[0]):
            raise e2e.Skip("the web engine cannot run here")


def toolbar_points(tree):
    """Screen points of the toolbar's buttons: back, forward, reload/stop, action."""
    bar = one(tree, "Toolbar")
    ox, oy = bar["frame"][0], bar["frame"][1]
    return [centre(b, (ox, oy)) for b in bar["subviews"] if b["class"] == "BarButton"]


def done_point(tree):
    bar = one(tree, "NavigationBar")
    buttons = [b for b in bar["subviews"] if b["class"] == "BarButton"]
    return centre(buttons[0], bar["frame"][:2])


# ---- cases ----

def browser():
    server = Server({"ads": [landing_ad("url")],
                     "pages": {"/click": {"redirect_url": "{base}/landing/welcome"}}})
    try:
        # A first run finds where the bars' buttons are.
        run(server, start_lines() + ["tap " + BANNER, "wait 3", dump("probe")])
        probe = load("probe")
        engine_check(probe)
        back, forward, _, _ = toolbar_points(probe)
        done = done_point(probe)

        log = run(server, start_lines() + [
            dump("before"), "tap " + BANNER, "wait 0.2", dump("growing"), "wait 3", dump("open"),
            "tap " + NEXT_LINK, "wait 2", dump("next"),
            "tap " + back, "wait 2", dump("back"),
            "tap " + forward, "wait 2", dump("forward"),
            "tap " + done, "wait 2", dump("closed"),
            "tap " + BANNER, "wait 3", dump("again")])
        expect("AdNet: Did receive ad" in log, "the ad arrives: %r" % log)
        expect(not [l for l in log if l.startswith("open URL")], "nothing leaves the app: %r" % log)

        expect(len(load("before")["windows"]) == 1, "only the app's window before the tap")
        growing = load("growing")
        dark = [v for v in views(growing["windows"][0], "View")
            if close(v["backgroundColor"], [0.2, 0.2, 0.2, 0.9])]
        expect(len(dark) == 1, "the dark rectangle grows over the app's window: %r" % dark)

        tree = load("open")
        expect(len(tree["windows"]) == 2, "the browser's window over the app's")
        page = tree["windows"][1]
        expect(page["frame"] == [0, 0, 480, 320] and page["alpha"] == 1, "a full-screen window")
        bar, web, tools = (one(tree, c) for c in ("NavigationBar", "WebView", "Toolbar"))
        expect(bar["frame"] == [0, 0, 480, 44], "the bar on top: %r" % bar["frame"])
        expect(web["frame"] == [0, 44, 480, 232], "the page between the bars: %r" % web["frame"])
        expect(tools["frame"] == [0, 276, 480, 44], "the toolbar at the bottom")
        expect(bar["title"] == "Welcome to Daily Answers", "the page's title: %r" % bar["title"])
        expect(web["url"] == server.url + "/landing/welcome", "the clicked page: %r" % web["url"])
        kinds = [i["kind"] for i in tools["items"]]
        expect(kinds == ["image", "flexibleSpace", "image", "flexibleSpace", "refresh",
                         "flexibleSpace", "action"], "the toolbar's items: %r" % kinds)
        expect(not tools["items"][0]["enabled"] and not tools["items"][2]["enabled"],
               "no history yet")

        for name, title, can_back, can_forward in [
                ("next", "This Week's Offers", True, False),
                ("back", "Welcome to Daily Answers", False, True),
                ("forward", "This Week's Offers", True, False)]:
            tree = load(name)
            title_shown = one(tree, "NavigationBar")["title"]
            expect(title_shown == title, "%s: the title %r, not %r" % (name, title, title_shown))
            items = one(tree, "Toolbar")["items"]
            expect((items[0]["enabled"], items[2]["enabled"]) == (can_back, can_forward),
                   "%s: back and forward follow the history: %r" % (name, items))

        closed = load("closed")
        expect(len(closed["windows"]) == 1, "Done gives the screen back")
        expect(not [v for v in views(closed["windows"][0], "View")
                if close(v["backgroundColor"][:3], [0.2, 0.2, 0.2])],
           "the dark rectangle is gone")
        expect(one(closed, "AdNetView")["hidden"] is False, "the banner shows")
        again = load("again")
        expect(len(again["windows"]) == 2 and one(again, "WebView")["url"].endswith("/welcome"),
               "the banner is tappable again and opens the browser once more")
        expect(len(server.requests("/click?ad=c1", "POST")) == 3, "three clicks reported")
    finally:
        server.stop()


def closed_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def alerts(tree):
    return [v for w in tree["windows"] for v in views(w, "AlertView")]


def open_browser_at(redirect, extra_pages=None, after=()):
    """A fresh server whose click lands on the redirect; runs a tap and the lines after."""
    pages = {"/click": {"redirect_url": redirect}}
    pages.update(extra_pages or {})
    server = Server({"ads": [landing_ad("url")], "pages": pages})
    APP.forget()
    try:
        log = run(server, start_lines() + ["tap " + BANNER, "wait 3", dump("shown")] +
                  list(after))
        return server.url, log
    finally:
        server.stop()


def browser_errors():
    # A page on a closed port: the alert, with its single button.
    _, log = open_browser_at("http://127.0.0.1:%d/" % closed_port(),
                             after=["alert 0", "wait 1", dump("dismissed")])
    shown = load("shown")
    engine_check(shown)
    shown_alerts = alerts(shown)
    expect(len(shown_alerts) == 1, "one alert for the closed port: %r" % shown)
    alert = shown_alerts[0]
    expect(alert["title"] == "Whoops" and alert["message"] == "Couldn't connect to that page."
           and alert["buttons"] == ["Ok"], "the connection alert: %r" % alert)
    expect(not alerts(load("dismissed")), "Ok dismisses it")
    expect(len(load("dismissed")["windows"]) == 2, "the browser stays")

    # A load superseded by another says nothing.
    base, log = open_browser_at("{base}/landing/hurry", {
        "/landing/hurry": "<html><head><title>Hurry</title><script>"
                          "location.href = '/landing/slow';"
                          "setTimeout(function () { location.href = '/landing/welcome'; }, 500);"
                          "</script></head><body>hurry</body></html>"})
    shown = load("shown")
    engine_check(shown)
    expect(not alerts(shown), "no alert for a superseded load: %r" % alerts(shown))
    expect(one(shown, "NavigationBar")["title"] == "Welcome to Daily Answers",
           "the page that superseded the slow one shows")

    # A page that redirects shows where it leads.
    base, log = open_browser_at("{base}/landing/moved")
    shown = load("shown")
    expect(one(shown, "WebView")["url"] == base + "/landing/welcome",
           "the redirect is followed: %r" % one(shown, "WebView")["url"])
    expect(one(shown, "NavigationBar")["title"] == "Welcome to Daily Answers", "its title shows")


def browser_leaving():
    # Links without a page to load: phone (the phone asks, the calling screen, ended), mail,
    # text, a file.
    end_call = "240 255"
    base, log = open_browser_at("{base}/landing/elsewhere", after=[
        "tap " + block(0), "wait 1", dump("asked"), "alert 1", "wait 1", dump("calling"), "tap " + end_call, "wait 1",
        "tap " + block(1), "wait 1", "tap " + block(2), "wait 1", "tap " + block(3), "wait 1",
        dump("after")])
    engine_check(load("shown"))
    opened = [l for l in log if l.startswith("open URL")]
    expect(opened == ["open URL tel:555-0123",
                      "open URL mailto:answers@zindle.localhost?subject=Hello",
                      "open URL sms:55501"],
           "phone, mail and text links leave the app, the file link does not: %r" % opened)
    asked = [v.get("title") for w in load("asked")["windows"] for v in views(w, "AlertView")]
    expect(asked == ["555-0123"], "the phone asks before it calls: %r" % asked)
    calling = load("calling")
    texts = [v.get("text") for w in calling["windows"] for v in views(w, "Label")]
    expect("Calling" in texts and "555-0123" in texts, "the calling screen shows: %r" % texts)
    expect("call ended 555-0123" in log, "the call is ended: %r" % log)
    after = load("after")
    expect(one(after, "WebView")["url"] == base + "/landing/elsewhere",
           "the browser is still on its page")
    expect("Calling" not in [v.get("text") for w in after["windows"] for v in views(w, "Label")],
           "the calling screen is gone")
    notice = [w for w in after["windows"] if w["frame"] == [0, 0, 480, 28]]
    expect(notice and views(notice[0], "Label")[0]["text"] == "Opening sms:55501",
           "a notice tells what was opened: %r" % notice)

    # Links to the map and the video site's watch pages leave; a channel page stays; a store
    # link leaves once the cleaner has followed its redirects. Each is the run's last tap
    # (the browser may also try the host itself).
    for index, wanted in [(4, "open URL http://maps.localhost:%s/?q=Zindle+Test+Shop"),
                          (5, "open URL http://video.localhost:%s/watch?v=ball"),
                          (6, None),
                          (7, "open URL http://store.localhost/aff/hop?app=night-sounds&"
                              "id=100002&partner=zindle")]:
        base, log = open_browser_at("{base}/landing/elsewhere",
                                    after=["tap " + block(index), "wait 2"])
        port = base.rsplit(":", 1)[1]
        opened = [l for l in log if l.startswith("open URL")]
        wanted = wanted % port if wanted and "%s" in wanted else wanted
        expect(opened == ([wanted] if wanted else []), "link %d: %r" % (index, opened))


def browser_action():
    probe_base, _ = open_browser_at("{base}/landing/offers")
    engine_check(load("shown"))
    action = toolbar_points(load("shown"))[3]
    base, log = open_browser_at("{base}/landing/offers", after=[
        "tap " + action, "wait 1", dump("sheet"), "alert 2", "wait 1",
        "tap " + action, "wait 1", "alert 0", "wait 1",
        "tap " + action, "wait 1", "alert 1", "wait 1"])
    sheets = [v for w in load("sheet")["windows"] for v in views(w, "ActionSheet")]
    expect(len(sheets) == 1 and sheets[0]["buttons"] == ["Launch Safari", "Email link",
                                                        "Cancel"],
           "the action sheet: %r" % sheets)
    opened = [l for l in log if l.startswith("open URL")]
    page = base + "/landing/offers"
    escaped = urllib.parse.quote(page, safe="-_.!~*'()")
    expect(opened == ["open URL " + page,
                      "open URL mailto:?subject=This%20Week's%20Offers&body=" + escaped],
           "outside, then the mail link, cancel does nothing: %r" % opened)


CANVAS_TITLE = "Say \"yes\" \u2014 \u00e7a va? L'\u00e9t\u00e9 <b>&amp;</b>"


def canvas():
    server = Server({"ads": [landing_ad("canvas", CANVAS_TITLE)],
                     "pages": {"/click": {"redirect_url": "{base}/landing/new-ball"}}})
    try:
        log = run(server, start_lines() + [
            "tap " + BANNER, "wait 3", dump("open"),
            "screenshot " + os.path.join(WORK, "canvas.png"),
            "tap " + CANVAS_OPEN, "wait 1", dump("opened"),
            "tap " + CANVAS_CLOSE, "wait 2", dump("closed")])
        tree = load("open")
        engine_check(tree)
        expect(len(tree["windows"]) == 2, "the panel's window over the app's")
        panel = one(tree, "AdNetCanvasWebView")
        expect(panel["frame"] == [80, 12.5, 320, 295], "the panel is centred: %r" % panel["frame"])
        expect(panel["url"] == server.url + "/static/iphone/canvas.html",
               "the fixed canvas page from the static-content host: %r" % panel["url"])
        expect(panel["title"] == CANVAS_TITLE,
               "the page got the ad's title exactly: %r" % panel["title"])
        expect(not [v for v in views(panel) if v["class"] == "ActivityIndicator"],
               "the spinner is gone")
        dark = [v for v in views(tree["windows"][0], "View")
                if close(v["backgroundColor"], [0.2, 0.2, 0.2, 1])]
        expect(len(dark) == 1 and dark[0]["frame"] == [0, 0, 480, 320],
               "the screen under the panel is dark: %r" % dark)
        opened = [l for l in log if l.startswith("open URL")]
        expect(opened == ["open URL %s/landing/new-ball#sdk" % server.url],
               "launch opens exactly the URL the page was handed: %r" % opened)
        expect(len(load("opened")["windows"]) >= 2, "the panel stays after launching")
        closed = load("closed")
        expect(len(closed["windows"]) == 1, "closecanvas gives the screen back")
        expect(one(closed, "AdNetView")["hidden"] is False, "the banner shows")
    finally:
        server.stop()


def canvas_silent():
    cases = {
        "no adnet object": {"type": "text/html", "status": 200,
                            "body": "<html><head><title>Plain</title><script>function cb(u, t)"
                                    " {}</script></head><body>plain</body></html>"},
        "not found": {"type": "text/html", "status": 404, "body": "<p>gone</p>"},
    }
    for name, answer in cases.items():
        server = Server({"ads": [landing_ad("canvas")],
                         "pages": {"/click": {"redirect_url": "{base}/landing/new-ball"},
                                   "/static/iphone/canvas.html": answer}})
        try:
            APP.forget()
            log = run(server, start_lines() + ["tap " + BANNER, "wait 3", dump("after")])
            expect(len(server.requests("/static/iphone/canvas.html")) == 1,
                   "%s: the canvas page was asked for" % name)
            after = load("after")
            expect(len(after["windows"]) == 1, "%s: the panel closes" % name)
            expect(not [l for l in log if l.startswith("open URL")], "%s: nothing opens" % name)
            expect(one(after, "AdNetView")["hidden"] is False, "%s: the banner shows" % name)
        finally:
            server.stop()


# ---- closed pages and the engine's processes, in real time ----
#
# These runs are on the real clock (a page's timers and workers run in real time), and the
# server's and the app's lines are stamped as they come, so that what happened after a close
# can be told from what happened before it.


def engine_children(pid, name):
    """The app's helper processes whose name starts with `name` (the kernel keeps 15
    characters: WebKitWebProces, WebKitNetworkPr)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        state, ppid = stat[stat.rindex(")") + 2:].split()[:2]
        if int(ppid) == pid and comm.startswith(name) and state != "Z":
            found.append(int(entry))
    return found


def run_real(server, lines, during=None, timeout=120):
    """Runs one script on the real clock; `during(process)` runs beside it. Answers the app's
    log lines, each with the time it came."""
    path = APP.path("real.zs")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    command = [ZINDLE, "--headless", "--data-dir", APP.data, "--script", path,
               "--ad-server", server.url]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, encoding="utf-8", errors="replace")
    out = []
    reader = threading.Thread(
        target=lambda: out.extend((time.time(), l.rstrip("\n")) for l in process.stdout),
        daemon=True)
    reader.start()
    try:
        if during:
            during(process)
        process.wait(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    reader.join(timeout=5)
    expect(process.returncode == 0,
           "zindle exited with %d: %s" % (process.returncode, process.stderr.read()[-2000:]))
    return out


def dumped_at(name):
    """When the script wrote the dump: the moment of the script line before it."""
    return os.path.getmtime(APP.dump_path(name))


def show(title, lines):
    print("  %s:" % title)
    for line in lines:
        print("    " + line.split(" ua=")[0])


# A landing page that works on by itself: a tick a second from the page and from a worker,
# a mail link after 5 s, and, once it is 12.5 s old, an interval that navigates to /hijacked
# (which a page that took the closed page's view over would show: the page is served a
# second late, so the next page's view waits a second for it).
TICKING = ("<html><head><title>Ticking</title><script>"
           "var page = Math.random().toString(36).slice(2), n = 0, born = Date.now();"
           "setInterval(function () { new Image().src = '/tick?page=' + page + '&n=' + (++n); },"
           " 1000);"
           "new Worker('/landing/ticker.js?page=' + page);"
           "setTimeout(function () { location.href = 'mailto:gone@zindle.localhost'; }, 5000);"
           "setInterval(function () { if (Date.now() - born > 12500) {"
           " location.href = '/landing/hijacked'; } }, 20);"
           "</script></head><body><h1>ticking</h1></body></html>")
TICKER = ("var page = location.search.slice(6), n = 0;"
          "setInterval(function () { fetch('/wtick?page=' + page + '&n=' + (++n)); }, 1000);")


def closed_page():
    server = Server({"ads": [landing_ad("url")], "pages": {
        "/click": {"redirect_url": "{base}/landing/ticking"},
        "/landing/ticking": {"fault": "slow", "seconds": 1, "type": "text/html",
                             "body": TICKING},
        "/landing/ticker.js": {"status": 200, "type": "application/javascript",
                               "body": TICKER},
        "/landing/hijacked": "<html><head><title>Hijacked</title></head><body>x</body></html>"}})
    try:
        # Open, close with Done after 3 s, wait 12 s, open again (the kept view), close.
        log = run_real(server, start_lines() + [
            "tap " + BANNER, "wait 3", dump("shown"), "tap " + BROWSER_DONE, dump("closed"),
            "wait 12",
            "tap " + BANNER, "wait 3", dump("again"), "tap " + BROWSER_DONE, "wait 2", "quit"])
        engine_check(load("shown"))
        closed, again = dumped_at("closed"), dumped_at("again")
        ticks = sorted(server.stamped("/tick") + server.stamped("/wtick"))
        page1 = ticks[0][1].split("page=")[1].split("&")[0] if ticks else None
        page1_lines = [(t, l) for t, l in ticks if "page=%s&" % page1 in l]
        before = [l for t, l in page1_lines if t <= closed + 0.5]
        after = [l for t, l in page1_lines if t > closed + 0.5]
        show("requests of the closed page before the close (%d)" % len(before), before)
        show("requests of the closed page after the close (%d)" % len(after), after)
        opened = [(t - closed, l) for t, l in log if l.startswith("open URL")]
        show("open URL after the close", ["%+.1f s %s" % o for o in opened] or ["none"])
        hijacked = server.stamped("/landing/hijacked")
        shown_again = one(load("again"), "NavigationBar")["title"]
        show("the second open shows", [repr(shown_again)])
        show("/landing/hijacked asked for", ["%+.1f s after the close" % (t - closed)
                                             for t, _ in hijacked] or ["never"])
        expect([l for l in before if "/tick?" in l] and [l for l in before if "/wtick?" in l],
               "the page and its worker ticked while it showed")
        expect(not after, "nothing of the closed page after its close")
        expect(not opened, "the closed page opened nothing")
        expect(not hijacked, "the kept view never revived the closed page")
        pages = {l.split("page=")[1].split("&")[0] for _, l in ticks}
        expect(len(pages) == 2, "the second open ran a page of its own: %r" % pages)
        expect(shown_again == "Ticking", "the second open shows its own page")
        expect(again > closed, "the dumps came in order")
    finally:
        server.stop()


def kill_after_landing(server, name, path="/landing/welcome", delay=1.0):
    """A `during` that kills the app's helper processes named `name` `delay` seconds after
    the server answered the page."""
    def during(process):
        limit = time.time() + 30
        while time.time() < limit and not server.requests(path):
            time.sleep(0.1)
        time.sleep(delay)
        killed = engine_children(process.pid, name)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        print("  killed %s: %r at %.1f" % (name, killed, time.time()))
        during.killed = killed
    during.killed = []
    return during


def engine_crash():
    # The web process killed under a landing page: Whoops; after Ok and Done the next click
    # opens its page.
    server = Server({"ads": [landing_ad("url")],
                            "pages": {"/click": {"redirect_url": "{base}/landing/welcome"}}})
    try:
        during = kill_after_landing(server, "WebKitWebProces")
        log = run_real(server, start_lines() + [
            "tap " + BANNER, "wait 4", dump("whoops"), "alert 0", "wait 1", "tap " + BROWSER_DONE,
            "wait 2", dump("closed"), "tap " + BANNER, "wait 3", dump("again"), "quit"],
            during=during)
        expect(during.killed, "there was a web process to kill")
        shown = alerts(load("whoops"))
        show("after SIGKILL of the web process", ["alert %s: %s" % (a.get("title"), a.get("message"))
                                                  for a in shown] or ["no alert"])
        expect(len(shown) == 1 and shown[0]["title"] == "Whoops" and
               shown[0]["message"] == "Couldn't connect to that page.",
               "the killed page shows the Whoops alert: %r" % shown)
        expect(len(load("closed")["windows"]) == 1, "Ok and Done give the screen back")
        again = load("again")
        expect(not alerts(again), "no alert the second time")
        web = one(again, "WebView")
        bar = one(again, "NavigationBar")
        show("the next click", ["%s %r" % (web["url"], bar["title"])])
        expect(web["url"].endswith("/landing/welcome") and
               bar["title"] == "Welcome to Daily Answers", "the next click opens its page")
    finally:
        server.stop()

    # The network process killed under a landing page: the next link and the next click load.
    server = Server({"ads": [landing_ad("url")],
                            "pages": {"/click": {"redirect_url": "{base}/landing/welcome"}}})
    try:
        during = kill_after_landing(server, "WebKitNetworkPr")
        log = run_real(server, start_lines() + [
            "tap " + BANNER, "wait 3", "tap " + NEXT_LINK, "wait 2", dump("next"),
            "tap " + BROWSER_DONE, "wait 2", "tap " + BANNER, "wait 3", dump("again"), "quit"],
            during=during)
        expect(during.killed, "there was a network process to kill")
        nxt, again = load("next"), load("again")
        show("after SIGKILL of the network process",
             ["link: %s %r" % (one(nxt, "WebView")["url"], one(nxt, "NavigationBar")["title"]),
              "next click: %s %r" % (one(again, "WebView")["url"],
                                     one(again, "NavigationBar")["title"])])
        expect(not alerts(nxt) and one(nxt, "NavigationBar")["title"] == "This Week's Offers",
               "the page's next link loads: %r" % one(nxt, "NavigationBar"))
        expect(one(again, "NavigationBar")["title"] == "Welcome to Daily Answers",
               "the next click opens its page")
    finally:
        server.stop()

    # The web process killed under the canvas panel: it closes; the next click opens it again.
    server = Server({"ads": [landing_ad("canvas", "Canvas")],
                            "pages": {"/click": {"redirect_url": "{base}/landing/new-ball"}}})
    try:
        during = kill_after_landing(server, "WebKitWebProces", "/static/iphone/canvas.html")
        log = run_real(server, start_lines() + [
            "tap " + BANNER, "wait 4", dump("gone"), "tap " + BANNER, "wait 3", dump("again"),
            "quit"], during=during)
        expect(during.killed, "there was a web process to kill")
        closes = [l for _, l in log if l.startswith("canvas closed")]
        show("canvas after SIGKILL of the web process", closes or ["no close"])
        expect(closes == ["canvas closed: the page's process ended"],
               "the panel closes when its page's process ends: %r" % closes)
        expect(len(load("gone")["windows"]) == 1, "the screen is the app's again")
        panel = one(load("again"), "AdNetCanvasWebView")
        expect(panel["title"] == "Canvas", "the next click shows the panel: %r" % panel)
    finally:
        server.stop()


def needs_display():
    # The engine needs an X display: the one set, or a private Xvfb the app starts.
    if not os.environ.get("DISPLAY") and not shutil.which("Xvfb"):
        raise e2e.Skip("no X display and no Xvfb")


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [browser, browser_errors, browser_leaving, browser_action,
                                   canvas, canvas_silent, closed_page, engine_crash],
                      needs=needs_display))
