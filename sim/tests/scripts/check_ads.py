#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks the banner under the ball.

usage: check_ads.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case starts adnet-server with a file of given answers (--ads), runs one or more zindle
scripts against it on virtual time, and checks the app's log, its view-tree dumps and the
server's request log.
"""
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, expect, views, classic  # noqa: E402
from e2e import BANNER, LOCATION  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
dump_path, load = APP.dump_path, APP.load

PUBLISHER = "a3c5e7f9b1d2468"


class Server(e2e.Server):
    """adnet-server serving the given answers."""

    def __init__(self, ads=None, extra=()):
        super().__init__(SERVER, WORK, ads, extra)


def run(server_url, lines, extra=()):
    """Runs one script against the server (none for no URL); answers the app's log lines."""
    return APP.run(lines, ["--location", LOCATION] + list(extra) +
                   (["--ad-server", server_url] if server_url else []))


def banner(tree):
    found = views(tree, "AdNetView")
    return found[0] if found else None


def ad_views(tree):
    b = banner(tree)
    if b is None:
        return []
    return [v for v in b["subviews"] if v["class"].startswith("AdNet")]


def host_hidden(tree):
    # The banner's host is the view under the ball at the banner place.
    for v in views(tree):
        if v["frame"] == [80, 272, 320, 48] and v["class"] == "View":
            return v["hidden"]
    raise Failure("no banner place in the dump")


def query(line):
    target = line.split()[1]
    return urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query, keep_blank_values=True)


def start_lines():
    # Dismiss the disclaimer for good, then let the first ad arrive.
    return ["alert 1", "wait 2"]


# ---- cases ----

def banner_appears():
    server = Server([classic(1), classic(2)])
    try:
        log = run(server.url, start_lines() + ["dump " + dump_path("shown"),
                                               "screenshot " + os.path.join(WORK, "banner.png"),
                                               "wait 60"])
        expect("AdNet: Did receive ad" in log, "the app logs the first ad: %r" % log)
        tree = load("shown")
        expect(not host_hidden(tree), "the banner's place is shown once the ad has arrived")
        ads = ad_views(tree)
        expect(len(ads) == 1 and ads[0]["tag"] == 1, "one ad view with tag 1: %r" % ads)
        expect(ads[0]["frame"] == [0, 0, 320, 48], "the ad fills the banner")
        requests = server.requests("/ad_source.php")
        expect(len(requests) == 2, "the first ad request and a fresh one: %r" % requests)
        # The first request starts the location service; its fix goes with the next one.
        expect("d[coord]" not in dict(query(requests[0])), "no position known at first")
        params = dict(query(requests[1]))
        names = [n for n, _ in query(requests[1])]
        for name, value in [("s", PUBLISHER), ("f", "jsonp"),
                            ("v", "41834283-tQPL-8468vd648umeih92"), ("ex", "1"),
                            ("client_sdk", "1"), ("ad_type", "bar"), ("d[coord]", LOCATION)]:
            expect(params.get(name) == value, "%s=%s in the query: %r" % (name, value, params))
        for name in ("isu", "pub_data[display_name]", "pub_data[name]",
                     "pub_data[identifier]", "d[coord_timestamp]", "l"):
            expect(params.get(name), "%s in the query: %r" % (name, params))
        for name in ("m", "test_action", "d[pc]", "d[ac]", "d[gender]", "d[dob]", "k",
                     "search", "pub_data[ar]", "pub_data[tj]"):
            expect(name not in params, "no %s in the query: %r" % (name, params))
        expect(len(names) == len(set(names)), "no parameter twice")
    finally:
        server.stop()


def caches():
    server = Server([classic(1), classic(2)])
    try:
        run(server.url, start_lines())
        first = server.log()
        expect(len(server.requests("/static/iphone/browser/")) == 4,
               "the four browser icons are fetched on the first start")
        expect(len(server.requests("/static/iphone/i18n/")) == 1, "the strings table is fetched")
        expect(len(server.requests("/static/iphone/img/url.png")) == 1, "the action icon is fetched")
        run(server.url, ["wait 2"])  # the disclaimer is off for good now
        second = server.log()[len(first):]
        expect(not [l for l in second if "/static/iphone/browser/" in l or
                    "/static/iphone/i18n/" in l or "/static/iphone/img/" in l],
               "icons, strings table and action icon come from the caches: %r" % second)
        expect(len([l for l in second if l.startswith("GET /static/iphone/ads/icon1.png")]) == 1,
               "the ad's own picture is fetched again")
    finally:
        server.stop()


def pixels_once():
    server = Server([classic(1)])
    try:
        run(server.url, start_lines() + ["screenshot " + os.path.join(WORK, "a.png"), "wait 5",
                                         "screenshot " + os.path.join(WORK, "b.png"), "wait 5"])
        expect(len(server.requests("/pixel/cpm?ad=c1")) == 1, "the impression pixel goes once")
        expect(len(server.requests("/pixel/track?ad=c1")) == 1, "the tracking pixel goes once")
    finally:
        server.stop()


def tap_posts_touches():
    server = Server({"ads": [classic(1)],
                     "pages": {"/click": {"redirect_url": "{base}/landing/first"}}})
    try:
        log = run(server.url, start_lines() + ["tap " + BANNER, "wait 3",
                                               "dump " + dump_path("after")])
        bodies = server.bodies("/click?ad=c1")
        expect(len(bodies) == 1, "one click report: %r" % server.log())
        records = bodies[0]["interactions"]
        expect(len(records) == 2 and records[0].startswith("0,160,24,") and
               records[1].startswith("1,160,24,"),
               "the click carries the touch records in banner coordinates: %r" % records)
        after = load("after")
        shown = [v for v in views(after, "WebView")]
        expect(len(shown) == 1 and shown[0]["url"] == server.url + "/landing/first",
               "the click answer's page shows in the browser: %r" % shown)
        expect(not [l for l in log if l.startswith("open URL")], "nothing leaves the app")
        ads = ad_views(after)
        expect(len(ads) == 1, "the ad stays in the banner after its click")
    finally:
        server.stop()


def browser_without_engine():
    # A web engine module that cannot be loaded: the page goes to the system, as in a build
    # without the engine.
    server = Server({"ads": [classic(1)],
                     "pages": {"/click": {"redirect_url": "{base}/landing/first"}}})
    os.environ["ZINDLE_WEB_MODULE"] = os.path.join(WORK, "no-such-module.so")
    try:
        log = run(server.url, start_lines() + ["tap " + BANNER, "wait 3",
                                               "dump " + dump_path("after")])
        expect(len(server.bodies("/click?ad=c1")) == 1, "the click is reported")
        expect("open URL %s/landing/first" % server.url in log,
               "the system opens the landing page: %r" % log)
        expect(not views(load("after"), "WebView"), "no browser is shown")
    finally:
        del os.environ["ZINDLE_WEB_MODULE"]
        server.stop()


def refresh_flip():
    server = Server([classic(1, text="The first ad"), classic(2, text="The second ad")])
    try:
        log = run(server.url, start_lines() + [
            "dump " + dump_path("first"), "wait 58.3", "dump " + dump_path("flipping"),
            "wait 1", "dump " + dump_path("flipped")])
        expect(log.count("AdNet: Did receive ad") == 1, "the app hears of the first ad only")
        expect(len(server.requests("/ad_source.php")) == 2, "a fresh ad after 60 s")
        first, flipping, flipped = (ad_views(load(n)) for n in ("first", "flipping", "flipped"))
        expect([v["text"] for v in first] == ["The first ad"], "first ad: %r" % first)
        flip = banner(load("flipping")).get("transition")
        expect(flip and flip["kind"] == "flipFromRight" and flip["outgoingSubviews"] == 1 and
               0 < flip["progress"] < 1,
               "the fresh ad flips in from the right over the old one: %r" % flip)
        expect([(v["tag"], v["text"]) for v in flipping] == [(1, "The second ad")],
               "mid-flip the banner already holds the new view: %r" % flipping)
        expect("transition" not in banner(load("flipped")), "the flip has ended")
        expect([(v["tag"], v["text"]) for v in flipped] == [(1, "The second ad")],
               "after the flip the old view is gone: %r" % flipped)
    finally:
        server.stop()


def waits_for_the_banner():
    # `waitad` goes on once the first ad has been drawn (its impression pixel is out), on the
    # virtual clock and in real time, and fails the script when no ad is drawn in time.
    server = Server([classic(1)])
    try:
        log = run(server.url, start_lines()[:-1] + ["waitad 10", "dump " + dump_path("drawn"),
                                                    "quit"])
        expect("AdNet: Did receive ad" in log, "the ad arrives: %r" % log)
        expect(len(server.requests("/pixel/cpm?ad=c1")) == 1, "drawn: its pixel went out")
        expect(len(ad_views(load("drawn"))) == 1, "the banner shows its ad")

        import subprocess
        script = os.path.join(WORK, "real.zs")
        with open(script, "w") as f:
            f.write("waitad 10\ndump %s\nquit\n" % dump_path("real"))
        done = subprocess.run([ZINDLE, "--headless", "--data-dir", APP.data, "--ad-server",
                               server.url, "--script", script], capture_output=True, text=True,
                              timeout=60)
        expect(done.returncode == 0, "real time: the ad is drawn: %s" % done.stderr[-2000:])
        expect(len(ad_views(load("real"))) == 1, "real time: the banner shows its ad")
        expect(len(server.requests("/pixel/cpm?ad=c1")) == 2, "real time: its pixel went out")
    finally:
        server.stop()
    failing = Server(["this is no JSON"])
    try:
        done = APP.attempt(["waitad 5", "quit"], ["--ad-server", failing.url])
        expect(done.returncode == 1, "no ad, no drawing: the script fails")
        expect("script line 1: no ad was drawn within 5 s" in done.stderr,
               "and says why: %r" % done.stderr)
    finally:
        failing.stop()


def first_failure():
    server = Server(["this is no JSON"])
    try:
        log = run(server.url, start_lines() + ["dump " + dump_path("failed"), "wait 130",
                                               "shake", "wait 4"])
        expect("AdNet: Did fail to receive ad" in log, "the app logs the failure: %r" % log)
        expect("AdNet: Did receive ad" not in log, "no ad arrives")
        expect(host_hidden(load("failed")), "the banner place stays empty")
        expect(banner(load("failed")) is None, "no banner in the screen")
        expect(len(server.requests("/ad_source.php")) == 1, "nothing more is asked for")
        expect(any(l.startswith("randomID: ") for l in log), "the ball still answers")
    finally:
        server.stop()


def failures():
    cases = {
        "status 500": {"ads": [classic(1)],
                       "pages": {"/ad_source.php": {"status": 500, "type": "text/plain",
                                                    "body": "down"}}},
        "picture no image": {"ads": [classic(1, **{"204": "/not-a-picture"})],
                             "pages": {"/not-a-picture": "<html>no picture here</html>"}},
        "wrong types": [{"text": 7, "6": ["url"], "204": {"x": 1}, "jsonp_url": 3}],
        "truncated": ['{"text": "cut short", "6": "url", "204": "/static/iph'],
    }
    for name, ads in cases.items():
        server = Server(ads)
        try:
            APP.forget()
            log = run(server.url, start_lines() + ["dump " + dump_path("f"), "shake", "wait 4"])
            expect("AdNet: Did fail to receive ad" in log, "%s: the ad fails: %r" % (name, log))
            expect(host_hidden(load("f")), "%s: the banner place stays empty" % name)
            expect(any(l.startswith("randomID: ") for l in log), "%s: the ball answers" % name)
        finally:
            server.stop()
    # No server at all: a closed port.
    APP.forget()
    log = run("http://127.0.0.1:9", start_lines() + ["shake", "wait 4"])
    expect("AdNet: Did fail to receive ad" in log, "a server that is down fails the ad")
    expect(any(l.startswith("randomID: ") for l in log), "the ball answers without a server")


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [banner_appears, caches, pixels_once, tap_posts_touches,
                                   browser_without_engine, refresh_flip, waits_for_the_banner,
                                   first_failure, failures]))
