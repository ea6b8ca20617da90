#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks the banner under the ball.

usage: check_ads.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case starts adnet-server with a file of given answers (--ads), runs one or more zindle
scripts against it on virtual time, and checks the app's log, its view-tree dumps and the
server's request log.
"""
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
DATA = os.path.join(WORK, "data")

BANNER = "240 296"          # the middle of the banner place under the ball
BALL = "245 140"
LOCATION = "52.520000,13.405000"
PUBLISHER = "a3c5e7f9b1d2468"


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


class Server:
    """adnet-server as a child process; its log lines are collected as they come."""

    def __init__(self, ads=None, extra=()):
        command = [SERVER, "--port", "0"] + list(extra)
        if ads is not None:
            path = os.path.join(WORK, "ads.json")
            with open(path, "w") as f:
                json.dump(ads, f)
            command += ["--ads", path]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        first = self.process.stdout.readline().strip()
        expect(first.startswith("listening on http://"), "adnet-server starts: %r" % first)
        self.url = first.split()[-1]
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        # The server writes its line after answering; give it a moment to land.
        time.sleep(0.3)
        with self.lock:
            return list(self.lines)

    def requests(self, path_prefix, method="GET"):
        return [l for l in self.log() if l.startswith(method + " " + path_prefix)]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run(server_url, lines, extra=()):
    """Runs one script against the server; answers the app's log lines."""
    script = os.path.join(WORK, "run.zs")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    command = [ZINDLE, "--headless", "--virtual-time", "--data-dir", DATA,
               "--location", LOCATION, "--script", script] + list(extra)
    if server_url:
        command += ["--ad-server", server_url]
    done = subprocess.run(command, capture_output=True, text=True, timeout=240)
    expect(done.returncode == 0,
           "zindle exited with %d: %s" % (done.returncode, done.stderr.strip()[-2000:]))
    return done.stdout.splitlines()


def dump_path(name):
    return os.path.join(WORK, name + ".json")


def load(name):
    with open(dump_path(name)) as f:
        return json.load(f)


def views(tree, cls=None):
    roots = tree["windows"] if "windows" in tree else [tree]
    out = []
    stack = list(reversed(roots))
    while stack:
        v = stack.pop()
        if cls is None or v["class"] == cls:
            out.append(v)
        stack.extend(reversed(v["subviews"]))
    return out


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


# ---- answers ----

def classic(i, text=None, action="url", **extra):
    ad = {
        "text": text or "Ad number %d: ask the ball, then ask us" % i,
        "6": action,
        "8": "Title %d" % i,
        "204": "/static/iphone/ads/icon1.png",
        "jsonp_url": "{base}/click?ad=c%d" % i,
        "cpm_url": "{base}/pixel/cpm?ad=c%d" % i,
        "tracking_pixel": "{base}/pixel/track?ad=c%d" % i,
    }
    ad.update(extra)
    return ad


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
        posts = server.requests("/click?ad=c1", "POST")
        expect(len(posts) == 1, "one click report: %r" % server.log())
        body = json.loads(posts[0].split(" body: ", 1)[1].split(" ua=")[0])
        records = body["interactions"]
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
            shutil.rmtree(DATA, ignore_errors=True)
            log = run(server.url, start_lines() + ["dump " + dump_path("f"), "shake", "wait 4"])
            expect("AdNet: Did fail to receive ad" in log, "%s: the ad fails: %r" % (name, log))
            expect(host_hidden(load("f")), "%s: the banner place stays empty" % name)
            expect(any(l.startswith("randomID: ") for l in log), "%s: the ball answers" % name)
        finally:
            server.stop()
    # No server at all: a closed port.
    shutil.rmtree(DATA, ignore_errors=True)
    log = run("http://127.0.0.1:9", start_lines() + ["shake", "wait 4"])
    expect("AdNet: Did fail to receive ad" in log, "a server that is down fails the ad")
    expect(any(l.startswith("randomID: ") for l in log), "the ball answers without a server")


CASES = {f.__name__: f for f in (banner_appears, caches, pixels_once, tap_posts_touches,
                                 refresh_flip, first_failure, failures)}


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    try:
        CASES[CASE]()
    except Failure as failure:
        print("FAIL %s: %s" % (CASE, failure))
        return 1
    print("ok %s" % CASE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
