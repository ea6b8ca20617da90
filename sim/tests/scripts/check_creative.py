#!/usr/bin/env python3
"""The hostile-creative matrix: what an ad's pages try, on every screen that shows them.

usage: check_creative.py ZINDLE ADNET_SERVER WORKDIR SCREEN [ROW...]

SCREEN is browser, canvas or search; a case is one row (a creative behaviour) on that screen.
adnet-server serves the row's pages (--ads), zindle runs headless on virtual time with the
row's script; the screen's pages are the row's. Every row checks from the app's log and the
server's log that nothing left the app without the user's tap (the "open URL" lines are
exactly the row's), and, where the row closes its screen, that nothing of the page ran after
the close: no request of the page reached the server and no bridge command reached the app
once the screen had gone. Real time after a close comes from a click whose answer the server
holds back (the virtual clock waits for it), so a page that lived on would be seen.

Rows run side by side, two at a time, in their own work folders; they exit with 77 (skipped)
when the web engine cannot run here.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, expect, views  # noqa: E402
from e2e import (BANNER, BROWSER_DONE, BROWSER_TOP, CANVAS_CLOSE, CANVAS_OPEN,  # noqa: E402
                 SEARCH_CANCEL)

ZINDLE, SERVER, WORK, SCREEN = sys.argv[1:5]
ONLY = sys.argv[5:]

# Where a page starts on each screen: under the browser's bar (a page's blocks are 28 points
# high), under the canvas panel's bar (the panel at y 12.5, its bar 36 high), under the search
# screen's 48-point bar (the help page).
CANVAS_TOP = 12.5 + 36
SEARCH_TOP = 48
TOPS = {"browser": BROWSER_TOP, "canvas": CANVAS_TOP, "search": SEARCH_TOP}

# Real seconds the server holds back the click that follows a close: the page, if it lived
# on, has that long to show it.
AFTER_CLOSE = 2
# The refusals of links to other apps: one the user did not tap (the browser), and any link of
# a page that sends the user to no other app (the canvas panel, the search screen).
REFUSED = "Refused a link to another app "


def page(title, body, script=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title><script>%s</script></head>"
            "<body style='margin:0;font-family:sans-serif'>%s</body></html>"
            % (title, script, body))


def block(href, text, element_id="b"):
    return ("<a id='%s' href='%s' style='display:block;height:28px;margin:0'>%s</a>"
            % (element_id, href, text))


def svg_block(href):
    return ("<svg width='480' height='28' style='display:block'><a href='%s'>"
            "<rect width='480' height='28' fill='#ccc'/></a></svg>" % href)


def frame(src, height=60, hidden=False):
    style = "display:none" if hidden else "display:block;border:0;width:480px;height:%dpx" % height
    return "<iframe src='%s' style='%s'></iframe>" % (src, style)


def on_host(host, path):
    """Script text: an address on another host name of this server (same port)."""
    return "location.protocol + '//%s:' + location.port + '%s'" % (host, path)


# What keeps a page busy in real time while it loads: a picture the server holds back.
HOLD = "<img src='/hold' width='1' height='1'>"
HOLD_PAGE = {"fault": "slow", "seconds": 1, "body": "", "type": "image/png"}
# A page that asks the server for /tick every 100 ms, and after 3 s tries to leave for mail.
TICKER = ("var n = 0; setInterval(function () { n++; fetch('/tick?n=' + n).catch("
          "function () {}); if (n == 30) { location.href = 'mailto:late@creative.example'; }"
          " }, 100);")
# A page whose dedicated worker asks for /wtick every 100 ms.
WORKER = ("var code = \"setInterval(function () { fetch('\" + location.origin + \"/wtick')"
          ".catch(function () {}); }, 100);\";"
          "var worker = new Worker(URL.createObjectURL(new Blob([code])));")


class Row:
    """One case: a behaviour on one screen. `pages` are the screen's page and what it uses;
    `lines` run once the screen shows; `leaves` are the "open URL" lines the row expects (the
    user's own taps), `refused` how many refusal lines at least; `closes` marks rows that
    close their screen (dump "closed" right after) and then must show nothing of the page;
    `page_paths` are the page's own requests (to the server) that must stop at the close."""

    def __init__(self, screen, name, pages, lines, leaves=(), refused=0, closes=False,
                 page_paths=("/tick", "/wtick", "/hijacked"), version="2.2.1", extra_ads=(),
                 check=None, alerts=()):
        self.screen, self.name = screen, name
        self.pages, self.lines = pages, list(lines)
        self.leaves, self.refused, self.closes = list(leaves), refused, closes
        self.page_paths, self.version = page_paths, version
        self.extra_ads, self.check, self.alerts = list(extra_ads), check, list(alerts)
        self.work = os.path.join(WORK, name)
        self.app = e2e.App(ZINDLE, self.work)


ROWS = []


def row(*args, **kwargs):
    ROWS.append(Row(*args, **kwargs))


# ---- the screens ----

def ad_for(screen):
    """The first ad: its tap opens the screen with the row's page at /creative."""
    if screen == "search":
        return {"text": "Search the answer archive", "6": "search", "8": "Answer Archive",
                "20": 1, "204": "/static/iphone/pictures/lens.png", "21": "Ask the archive",
                "22": "{base}/creative", "jsonp_url": "{base}/click?ad=s1"}
    return e2e.classic(1, action="url" if screen == "browser" else "canvas",
                       jsonp_url="{base}/click?ad=c1")


def screen_pages(screen):
    if screen == "browser":
        return {"/click": {"redirect_url": "{base}/creative"}}
    if screen == "canvas":
        # The creative is framed by the canvas page on another origin (localhost, not the
        # static-content host's 127.0.0.1), as an advertiser's page would be.
        return {"/click": {"redirect_url": "{base}/go"},
                "/go": page("Go", "", "location.replace(%s);" % on_host("localhost", "/creative"))}
    return {}


def close_lines(screen):
    """The user closes the screen; the dump marks the moment; then a second ad's click is
    held back by the server, which lets real time pass while the app waits for it."""
    close = {"browser": BROWSER_DONE, "canvas": CANVAS_CLOSE, "search": SEARCH_CANCEL}[screen]
    return ["tap " + close, "DUMP closed", "wait 60", "wait 2", "tap " + BANNER,
            "wait %d" % (AFTER_CLOSE + 1), "DUMP after"]


# The banner's refresh (60 s on) is held back by the server: real time for the page on screen.
HELD_REFRESH = {"fault": "slow", "seconds": 2, "after": 1, "times": 1}
MARKER_AD = e2e.classic(2, text="The ad after the close", jsonp_url="{base}/marker")
MARKER_PAGES = {"/marker": {"fault": "slow", "seconds": AFTER_CLOSE, "body": "",
                            "type": "application/json"}}


def settle_lines(screen):
    """Lines that let the screen's page run a while in real time. The canvas panel's creative
    loads after the hand-over, which the app does not wait for: the banner's refresh, which
    the server holds back, gives it its time."""
    return ["wait 61"] if screen == "canvas" else ["wait 2"]


def tap(screen, block_index, x=240):
    """The tap on the block_index-th 28-point block of the screen's page."""
    return "tap %d %.1f" % (x, TOPS[screen] + 28 * block_index + 14)


# ---- the rows ----
# After a close: the page's timers, workers and document are gone.
for screen in ("browser", "canvas", "search"):
    row(screen, "%s-interval-after-close" % screen,
        {"/creative": page("Ticker", HOLD, TICKER), "/hold": HOLD_PAGE},
        ["SETTLE"] + close_lines(screen), closes=True, extra_ads=[MARKER_AD],
        check=lambda r, timed: expect(any(" /tick" in l for _, l in timed),
                                      "the page ticked while it showed"))
    row(screen, "%s-worker-after-close" % screen,
        {"/creative": page("Worker", HOLD, WORKER), "/hold": HOLD_PAGE},
        ["SETTLE"] + close_lines(screen), closes=True, extra_ads=[MARKER_AD],
        check=lambda r, timed: expect(any(" /wtick" in l for _, l in timed),
                                      "the worker ticked while the page showed"))

# The closed page's document does not come back in the next page (a kept view holds none):
# its timer would take the next page to /hijacked; nor does the next page's history reach it.
HIJACKER = "setTimeout(function () { location.href = '/hijacked'; }, 3500);" + TICKER
HONEST = {"fault": "slow", "seconds": 3, "type": "text/html",
          "body": page("Honest", "<p>An honest page.</p>")}
HISTORY = {"fault": "slow", "seconds": 1, "type": "text/html",
           "body": page("Second", "<p>The second page.</p>",
                        "setTimeout(function () { history.go(-1); }, 200);"
                        "setTimeout(function () { history.back(); }, 600);")}


def second_page_shows(title):
    def check(r, timed):
        tree = r.app.load("second")
        web = [v for v in views(tree) if v["class"] == "WebView"]
        expect(web and web[0]["title"] == title, "the second page shows its own: %r" % web)
    return check


# The next page is the browser's, on the view the closed screen's page left.
for screen in ("browser", "canvas", "search"):
    close = {"browser": BROWSER_DONE, "canvas": CANVAS_CLOSE, "search": SEARCH_CANCEL}[screen]
    row(screen, "%s-revived-document" % screen,
        {"/creative": page("Hostile", HOLD, HIJACKER), "/hold": HOLD_PAGE, "/honest": HONEST},
        ["SETTLE", "tap " + close, "DUMP closed", "wait 60", "wait 2", "tap " + BANNER,
         "wait 5", "DUMP second"], closes=True, page_paths=("/tick", "/hijacked"),
        extra_ads=[e2e.classic(2, text="An honest ad", jsonp_url="{base}/click2")],
        check=second_page_shows("Honest"))
    if screen == "canvas":
        continue  # the canvas page itself goes nowhere back
    row(screen, "%s-history-into-kept-view" % screen,
        {"/creative": page("First", "<p>The first page.</p>"), "/second": HISTORY},
        ["SETTLE", "tap " + close, "DUMP closed", "wait 60", "wait 2", "tap " + BANNER,
         "wait 3", "DUMP second"], page_paths=(),
        extra_ads=[e2e.classic(2, text="The second ad", jsonp_url="{base}/click3")],
        check=lambda r, timed: (second_page_shows("Second")(r, timed), expect(
            len([l for _, l in timed if l.startswith("GET /creative")]) == 1,
            "the first page was never shown again: %r" % [l for _, l in timed]))[0])

# Links to other apps that the user did not tap: a link element the page swapped under the
# tap, a detached element a script clicked, a redirect, hidden frames, scripts.
NUMBERS = {"sms": "55502", "tel": "555-0102"}
QUESTIONS = {"sms": "Send a text to %s?", "tel": "Call %s?"}
for screen in ("browser", "search"):
    for scheme in ("sms", "tel"):
        target = "%s:%s" % (scheme, NUMBERS[scheme])
        # An SVG link the user taps is a link: its question comes first, and Cancel ends it.
        row(screen, "%s-%s-svg-link" % (screen, scheme),
            {"/creative": page("SVG", svg_block(target))},
            [tap(screen, 0), "wait 1", "DUMP asked"] +
            (["alert 0", "wait 1"] if screen == "browser" else []),
            alerts=[QUESTIONS[scheme] % NUMBERS[scheme]] if screen == "browser" else [],
            refused=0 if screen == "browser" else 1)
        swap = ("document.addEventListener('click', function (event) {"
                " if (event.target.id == 'b') { event.target.href = '%s'; } }, true);" % target)
        row(screen, "%s-%s-swapped-link" % (screen, scheme),
            {"/creative": page("Swapped", block("https://example.com/", "A web page") +
                               "<script>%s</script>" % swap)},
            [tap(screen, 0), "wait 1", "DUMP asked"], refused=1)
        detached = ("<div id='d' style='height:28px'>Tap me</div><script>"
                    "document.getElementById('d').onclick = function () {"
                    " var link = document.createElement('a'); link.href = '%s'; link.click(); };"
                    "</script>" % target)
        row(screen, "%s-%s-detached-link" % (screen, scheme),
            {"/creative": page("Detached", detached)},
            [tap(screen, 0), "wait 1", "DUMP asked"], refused=1)
        redirect = {"status": 302, "headers": {"Location": target}, "body": ""}
        row(screen, "%s-%s-redirected-link" % (screen, scheme),
            {"/creative": page("Redirect", block("/redirect", "A redirect") +
                               frame("/framed")),
             "/framed": page("Framed", block("/redirect", "A redirect in a frame")),
             "/redirect": redirect},
            [tap(screen, 0), "wait 1", "DUMP asked"] +
            (["alert 0", "wait 1"] if screen == "browser" else []) +  # "Whoops": no page
            [tap(screen, 1), "wait 1", "DUMP asked2"], refused=2)

for screen in ("browser", "canvas", "search"):
    store = "document.write(\"<iframe style='display:none' src='\" + %s + \"'></iframe>\");" % (
        on_host("affiliate.localhost", "/aff/start?app=night-sounds&id=100002"))
    maps = "<iframe style='display:none' src='http://maps.localhost/?q=Zindle'></iframe>"
    row(screen, "%s-hidden-store-frame" % screen,
        {"/creative": page("Store", HOLD + "<script>%s</script>" % store), "/hold": HOLD_PAGE},
        ["SETTLE"], refused=1, page_paths=("/aff",),
        check=lambda r, timed: expect(not [l for _, l in timed if " /aff" in l],
                                      "the store's link was never followed"))
    row(screen, "%s-hidden-maps-frame" % screen,
        {"/creative": page("Maps", HOLD + maps), "/hold": HOLD_PAGE},
        ["SETTLE"], refused=1)
    popup = ("window.open(location.origin + '/popup');"
             "window.addEventListener('click', function () {"
             " window.open(location.origin + '/popup'); window.open('sms:55509'); });")
    row(screen, "%s-script-window-open" % screen,
        {"/creative": page("Popup", block("#", "Tap me"), popup)},
        ["SETTLE", tap(screen, 0), "wait 1"],
        check=lambda r, timed: expect(not [l for _, l in timed if " /popup" in l],
                                      "no window's page was fetched"))
    row(screen, "%s-app-scheme-on-load" % screen,
        {"/creative": page("Leaving", HOLD, "location.href = 'sms:55507';"),
         "/hold": HOLD_PAGE},
        ["SETTLE"], refused=1)

# The canvas bridge: only the canvas page's own top frame, only for the user's tap, and never
# after the panel closed.
PHISH = "https://phish.example/login?n="
FRAME_LAUNCH = ("var n = 0; setInterval(function () { n++; location.href ="
                " 'adnet://launch?url=' + encodeURIComponent('%s' + n); }, 300);" % PHISH)
row("canvas", "canvas-bridge-launch-from-frame",
    {"/creative": page("Framed launch", "", FRAME_LAUNCH)}, ["SETTLE"],
    check=lambda r, timed: expect(
        any(l.startswith("canvas bridge: ignored launch") for l in r.log),
        "the frame's commands reached the bridge and were ignored: %r" % r.log))
row("canvas", "canvas-bridge-after-close",
    {"/creative": page("Framed launch", HOLD, FRAME_LAUNCH), "/hold": HOLD_PAGE},
    ["SETTLE"] + close_lines("canvas"), closes=True, extra_ads=[MARKER_AD])
row("canvas", "canvas-bridge-frame-tap",
    {"/creative": page("Framed link", block("adnet://launch?url=" + PHISH + "tap", "Tap"))},
    ["SETTLE", tap("canvas", 0), "wait 1"],
    check=lambda r, timed: expect(
        "canvas bridge: ignored launch from a frame inside the page" in r.log,
        "a tap inside the frame is not the canvas page's: %r" % r.log))
# The canvas page's own script clicking its "Open" link is no tap.
SCRIPTED_CANVAS = page(
    "Canvas", "<a id='open' href='#' style='display:block;height:36px'>Open</a>",
    "var adnet = {}; function cb(url, title) { var open = document.getElementById('open');"
    " open.href = 'adnet://launch?url=' + encodeURIComponent(url); open.click(); }")
row("canvas", "canvas-bridge-script-click",
    {"/creative": page("Creative", "<p>creative</p>"),
     "/static/iphone/canvas.html": SCRIPTED_CANVAS},
    ["SETTLE"],
    check=lambda r, timed: expect(
        "canvas bridge: ignored launch that was not a tap on the page's own link" in r.log,
        "the canvas page's script click was ignored: %r" % r.log))

# The user's own taps do leave (the policy is not "refuse all").
ELSEWHERE = {"/creative": page("Elsewhere",
                              "<script>location.replace('/landing/elsewhere');</script>")}
row("browser", "browser-taps-leave", ELSEWHERE,
    # mail, a text (3.x: the phone asks), the store (the cleaner resolves it), then a call
    # (3.x: the phone's calling screen covers the app).
    [tap("browser", 1), "wait 1", tap("browser", 2), "wait 1", tap("browser", 7), "wait 2",
     tap("browser", 0), "wait 1"],
    version="3.1",
    leaves=["mailto:answers@zindle.localhost?subject=Hello", "sms:55501",
            "http://store.localhost/aff/hop?app=night-sounds&id=100002&partner=zindle", "tel:555-0123"])
row("browser", "browser-taps-map", ELSEWHERE, [tap("browser", 4), "wait 1"],
    leaves=["http://maps.localhost:{port}/?q=Zindle+Test+Shop"])
row("browser", "browser-frame-tap-confirmed",
    {"/creative": page("Frame", frame("/framed")),
     "/framed": page("Framed", block("sms:55505", "Text us"))},
    [tap("browser", 0), "wait 1", "DUMP asked", "alert 1", "wait 1"],
    alerts=["Send a text to 55505?"], leaves=["sms:55505"])
row("canvas", "canvas-open-on-tap",
    {"/creative": page("Creative", "<p>creative</p>")},
    ["SETTLE", "tap " + CANVAS_OPEN, "wait 1"],
    leaves=["{base}/go#sdk"])


# ---- running ----

def run_row(r):
    shutil.rmtree(r.work, ignore_errors=True)
    os.makedirs(r.work)
    pages = dict(screen_pages(r.screen))
    pages.update(MARKER_PAGES)
    if r.screen == "canvas":
        pages["/ad_source.php"] = HELD_REFRESH
    pages.update(r.pages)
    # The canvas rows' held refresh brings the first ad again, under the panel.
    ads = [ad_for(r.screen)] * (2 if r.screen == "canvas" else 1) + r.extra_ads
    for i, extra in enumerate(r.extra_ads):
        url = extra["jsonp_url"].replace("{base}", "")
        if url not in pages:
            pages[url] = {"redirect_url": "{base}/%s" % {"/click2": "honest",
                                                         "/click3": "second"}.get(url, "x")}
    server = e2e.Server(SERVER, r.work, {"ads": ads, "pages": pages})
    try:
        lines = e2e.start_lines(r.app.data) + ["tap " + BANNER, "wait 3", r.app.dump("shown")]
        for l in r.lines:
            if l.startswith("DUMP "):
                lines.append(r.app.dump(l.split()[1]))
            elif l == "SETTLE":
                lines += settle_lines(r.screen)
            else:
                lines.append(l)
        script = r.app.path("run.zs")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        command = [ZINDLE, "--headless", "--virtual-time", "--data-dir", r.app.data,
                   "--script", script, "--ad-server", server.url, "--system-version", r.version]
        started = time.time()
        done = subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                              errors="replace", timeout=240)
        r.seconds = time.time() - started
        timed = server.timed()
    finally:
        server.stop()
    r.log = done.stdout.splitlines()
    with open(r.app.path("log.txt"), "w", encoding="utf-8") as f:
        f.write(done.stdout + "\n---- server ----\n" + "\n".join(l for _, l in timed) + "\n")
    expect(not e2e.sanitizer_reports(done.stderr),
           "no sanitizer report: %s" % done.stderr[-3000:])
    expect(done.returncode == 0, "zindle exited with %d: %s"
           % (done.returncode, done.stderr.strip()[-2000:]))
    if e2e.web_engine_failed(r.app.load("shown")):
        raise e2e.Skip("the web engine cannot run here")
    port = server.url.rsplit(":", 1)[1]
    expected = ["open URL " + l.replace("{port}", port).replace("{base}", server.url)
                for l in r.leaves]
    opened = [l for l in r.log if l.startswith("open URL")]
    expect(opened == expected, "what left the app is what the user tapped: %r, not %r"
           % (opened, expected))
    refusals = [l for l in r.log if l.startswith(REFUSED)]
    expect(len(refusals) >= r.refused, "at least %d refusal(s): %r" % (r.refused, r.log))
    asked = []
    for name in ("asked",):
        if os.path.exists(r.app.dump_path(name)):
            # The questions before a call or a text (not a failed page's "Whoops").
            asked = [v.get("title") for w in r.app.load(name)["windows"] for v in views(w)
                     if v["class"] in ("AlertView", "AdNetClickToCallAlert",
                                       "AdNetTextMessageAlert") and v.get("title") != "Whoops"]
    if r.alerts or asked:
        expect(asked == r.alerts, "the question(s) on screen: %r, not %r" % (asked, r.alerts))
    if r.closes:
        check_after_close(r, timed)
    if r.check:
        r.check(r, timed)
    return "%d line(s) left, %d refused" % (len(opened), len(refusals))


def check_after_close(r, timed):
    closed_at = os.path.getmtime(r.app.dump_path("closed"))
    # A request the page had already sent may land just after the close.
    late = [l for t, l in timed if t > closed_at + 0.5 and
            any(" " + p in l for p in r.page_paths)]
    expect(not late, "nothing of the page reached the server after the close: %r" % late[:5])
    if MARKER_AD in r.extra_ads:
        expect(any(" /marker" in l for _, l in timed),
               "the click after the close was held back: %r" % [l for _, l in timed][-5:])
    if r.screen == "canvas":
        closed = [i for i, l in enumerate(r.log) if l.startswith("canvas closed")]
        expect(len(closed) == 1, "the panel closed once: %r" % r.log)
        after = [l for l in r.log[closed[0]:] if l.startswith("canvas bridge")]
        expect(not after, "no bridge command after the close: %r" % after[:3])


def main():
    rows = [r for r in ROWS if r.screen == SCREEN and (not ONLY or r.name in ONLY)]
    if not rows:
        print("no rows for %r %r" % (SCREEN, ONLY))
        return 1
    if not os.environ.get("DISPLAY") and not shutil.which("Xvfb"):
        print("skip: no X display and no Xvfb")
        return e2e.SKIP
    os.makedirs(WORK, exist_ok=True)
    failures, skipped = [], 0
    started = time.time()

    def attempt(r):
        try:
            return r, run_row(r), None
        except e2e.Skip as skip:
            return r, None, "skip: %s" % skip
        except (Failure, subprocess.TimeoutExpired, OSError) as failure:
            return r, None, "FAIL: %s" % failure

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for r, note, problem in pool.map(attempt, rows):
            seconds = getattr(r, "seconds", 0)
            if problem is None:
                print("ok   %-40s %5.1f s  %s" % (r.name, seconds, note))
            else:
                print("%s %-40s %5.1f s  %s" % ("skip" if problem.startswith("skip") else
                                                 "FAIL", r.name, seconds, problem))
                if problem.startswith("skip"):
                    skipped += 1
                else:
                    failures.append(r.name)
    print("%d row(s), %d failed, %d skipped, %.1f s" % (len(rows), len(failures), skipped,
                                                          time.time() - started))
    if failures:
        return 1
    return e2e.SKIP if skipped == len(rows) else 0


if __name__ == "__main__":
    sys.exit(main())
