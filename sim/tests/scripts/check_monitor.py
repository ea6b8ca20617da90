#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks the ad inspector and the live figures.

usage: check_monitor.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case runs zindle scripts that end with `inspect FILE.json`, and compares what the
inspector wrote with the server's request log, line for line: every request the ads made is
named with its method, target, status, size and body, and nothing the server saw is missing.
The stats case compares /stats.json with the requests the run and the test made.
"""
import json
import os
import sys
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views, classic  # noqa: E402
from e2e import BANNER, LOCATION  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
load = APP.load

STEPS = ["icons", "request", "parse", "pictures", "first drawing"]


class Server(e2e.Server):
    """adnet-server serving the given answers; the test asks it things of its own too."""

    def __init__(self, ads=None):
        super().__init__(SERVER, WORK, ads)

    def get(self, target):
        with urllib.request.urlopen(self.url + target, timeout=10) as answer:
            return answer.status, answer.read()


def run(server_url, lines):
    """Runs one script on a fresh data folder; answers the app's log lines."""
    APP.forget()
    return APP.run(lines, ["--location", LOCATION, "--ad-server", server_url])


def inspect_lines(name):
    return ["inspect " + APP.dump_path(name)]


def parse_log_line(line):
    """(method, target, status, bytes, body) of one request line of the server's log."""
    body = None
    if " body: " in line:
        line, body = line.split(" body: ", 1)
    head = line.split(" ua=")[0].split(" isu=")[0].split(" (")[0]
    method, target, status, size = head.split(" ")[:4]
    return method, target, int(status), int(size), body


def target_of(url):
    parts = urllib.parse.urlsplit(url)
    return parts.path + ("?" + parts.query if parts.query else "")


# What the ad itself asks the server for; the strings table, landing pages and the like are
# fetched by others.
AD_PATHS = ("/ad_source.php", "/static/iphone/browser/", "/static/iphone/img/",
            "/static/iphone/ads/", "/pixel/", "/click", "/not-a-picture")


def ad_requests_of_log(lines):
    """The server's log lines of the ads' own requests."""
    out = []
    for line in lines:
        if line.startswith("listening on"):
            continue
        entry = parse_log_line(line)
        if entry[1].startswith(AD_PATHS):
            out.append(entry)
    return out


def downloads(report):
    return [d for ad in report["ads"] for d in ad["downloads"]]


def check_matches_log(report, log, name):
    """Every download of every ad is one line of the server's log, and the other way round."""
    logged = ad_requests_of_log(log)
    seen = []
    cancelled = []
    for d in sorted(downloads(report), key=lambda d: d["sequence"]):
        expect(d["result"] != "pending", "%s: %s ended: %r" % (name, d["url"], d))
        if d["result"] == "cancelled":
            # Cut off by the failed load: the server may or may not have answered it.
            cancelled.append((d["method"], target_of(d["url"])))
            continue
        if d["status"] == 0:
            continue  # never reached the server (a closed port)
        entry = (d["method"], target_of(d["url"]), d["status"])
        seen.append(entry)
        match = [l for l in logged if l[:3] == entry]
        expect(match, "%s: %r is in the server's log: %r" % (name, entry, logged))
        if d["result"] == "ok":
            expect(any(l[3] == d["bytes"] for l in match),
                   "%s: %s has the logged size %d: %r" % (name, d["url"], d["bytes"], match))
        if d["method"] == "POST":
            expect(any(l[4] == d["body"] for l in match),
                   "%s: the POST body %r is the logged one %r" % (name, d["body"], match))
    unexplained = [l[:3] for l in logged if l[:2] not in cancelled]
    expect(sorted(seen) == sorted(unexplained),
           "%s: the inspector names every request the server saw, once:\n%r\n%r"
           % (name, sorted(seen), sorted(unexplained)))


def check_request(ad, log, name):
    """The request's URL is the logged one and its parameters decode to the logged query."""
    request = ad["request"]
    expect(request, "%s: the request is recorded" % name)
    target = target_of(request["url"])
    expect(any(l.startswith("GET " + target + " ") for l in log),
           "%s: the request %s is in the server's log" % (name, target))
    logged = urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query, keep_blank_values=True)
    decoded = [(p["name"], p["value"]) for p in request["parameters"]]
    expect(decoded == logged, "%s: decoded parameters %r == %r" % (name, decoded, logged))
    names = [n for n, _ in decoded]
    for expected in ("s", "f", "v", "ex", "client_sdk", "ad_type", "isu", "l"):
        expect(expected in names, "%s: parameter %s: %r" % (name, expected, names))


def check_steps(ad, expected, name):
    steps = [s["step"] for s in ad["steps"]]
    expect(steps == expected, "%s: steps %r, expected %r" % (name, steps, expected))
    expect(all(s["seconds"] >= 0 for s in ad["steps"]), "%s: durations are not negative" % name)
    total = sum(s["seconds"] for s in ad["steps"])
    expect(abs(ad["totalSeconds"] - total) < 1e-9, "%s: the total is the sum of the steps" % name)


def start_lines():
    return ["alert 1", "wait 2"]


# ---- cases ----

def success_click_refresh():
    """A first ad loads, is drawn and clicked; the fresh ad a minute later fails. Newest first."""
    server = Server({"ads": [classic(1), "this is no JSON"],
                     "pages": {"/click": {"redirect_url": "{base}/landing/first"}}})
    try:
        # The screenshot draws the ad: its pixels go out then.
        run(server.url, start_lines() + ["screenshot " + os.path.join(WORK, "app.png"),
                                         "tap " + BANNER, "wait 3", "wait 60"] +
            inspect_lines("report") +
            ["inspector show", APP.dump("panel"),
             "screenshot " + os.path.join(WORK, "inspector.png"), "inspector hide",
             APP.dump("hidden")])
        log = server.log()
        report = load("report")
        ads = report["ads"]
        expect(len(ads) == 2, "two ads: %r" % [a["number"] for a in ads])
        fresh, first = ads
        expect([fresh["number"], first["number"]] == [2, 1], "newest first")

        expect(first["outcome"] == "loaded" and first["reason"] is None, "the first ad loaded")
        expect(first["kind"] == "classic" and first["action"] == "url",
               "kind and action: %r %r" % (first["kind"], first["action"]))
        check_request(first, log, "first ad")
        answer = first["answer"]
        expect(answer["status"] == 200 and answer["json"]["text"] == classic(1)["text"],
               "the answer is kept with its JSON: %r" % answer)
        expect(answer["bytes"] == len(answer["body"].encode()), "the size is the body's")
        check_steps(first, STEPS, "first ad")
        expect([p["identifier"] for p in first["pixels"]] == ["accountingPixel", "trackingPixel"],
               "both pixels: %r" % first["pixels"])
        expect(target_of(first["pixels"][0]["url"]) == "/pixel/cpm?ad=c1", "the cpm pixel URL")
        expect(len(first["clicks"]) == 1, "one click: %r" % first["clicks"])
        click = first["clicks"][0]
        posted = [parse_log_line(l) for l in log if l.startswith("POST /click?ad=c1 ")]
        expect(len(posted) == 1 and posted[0][4] == click["body"],
               "the click's body is the one the server got: %r %r" % (click, posted))
        expect(click["method"] == "POST" and json.loads(click["body"])["interactions"],
               "the click posts the touches")
        reply = click["answer"]
        expect(reply["status"] == 200 and reply["outcome"] == "succeeded" and
               json.loads(reply["body"])["redirect_url"] == server.url + "/landing/first",
               "the click answer: %r" % click)

        expect(fresh["outcome"] == "failed" and fresh["reason"] == "the answer is no JSON object",
               "the fresh ad failed with its reason: %r" % fresh["reason"])
        expect(fresh["answer"]["body"] == "this is no JSON" and fresh["answer"]["json"] is None,
               "the raw answer is kept")
        check_steps(fresh, ["icons", "request", "parse"], "fresh ad")
        check_matches_log(report, log, "run")

        panel = load("panel")
        texts = views(panel, "AdMonitorTextView")
        expect(len(texts) == 1 and texts[0]["lineCount"] > 20,
               "the panel shows the report: %r" % texts)
        expect(not views(load("hidden"), "AdMonitorTextView"), "the panel hides")
        expect(os.path.getsize(os.path.join(WORK, "inspector.png")) > 1000, "a screenshot")
    finally:
        server.stop()


def failures():
    """Each kind of failure of a first ad is named with its cause."""
    cases = [
        ("status code",
         {"ads": [classic(1)],
          "pages": {"/ad_source.php": {"status": 500, "type": "text/plain", "body": "down"}}},
         "ad request: status 500", ["icons", "request"]),
        ("no JSON", ['{"text": "cut short", "6": "url", "204": "/static/iph'],
         "the answer is no JSON object", ["icons", "request", "parse"]),
        ("missing key", [{"text": "T", "6": "url", "204": "/static/iphone/ads/icon1.png"}],
         'key "jsonp_url" is missing', ["icons", "request", "parse"]),
        ("wrong type", [{"text": 7, "6": ["url"], "204": {"x": 1}, "jsonp_url": 3}],
         'key "6" is an array, not text', ["icons", "request", "parse"]),
        ("picture", {"ads": [classic(1, **{"204": "/not-a-picture"})],
                     "pages": {"/not-a-picture": "<html>no picture here</html>"}},
         "picture {base}/not-a-picture did not decode as an image",
         ["icons", "request", "parse", "pictures"]),
    ]
    for name, ads, reason, steps in cases:
        server = Server(ads)
        try:
            log = run(server.url, start_lines() + inspect_lines("f"))
            expect("AdNet: Did fail to receive ad" in log, "%s: the app hears of it" % name)
            report = load("f")
            expect(len(report["ads"]) == 1, "%s: one ad" % name)
            ad = report["ads"][0]
            expected = reason.replace("{base}", server.url)
            expect(ad["outcome"] == "failed" and ad["reason"] == expected,
                   "%s: reason %r, expected %r" % (name, ad["reason"], expected))
            check_steps(ad, steps, name)
            check_request(ad, server.log(), name)
            expect(ad["answer"] and ad["answer"]["status"] == (500 if name == "status code" else 200),
                   "%s: the answer's status: %r" % (name, ad["answer"]))
            check_matches_log(report, server.log(), name)
        finally:
            server.stop()

    # A transfer error: nothing listens on the port.
    run("http://127.0.0.1:9", start_lines() + inspect_lines("down"))
    ad = load("down")["ads"][0]
    expect(ad["outcome"] == "failed" and
           ad["reason"].startswith("browser icon \"") and "transfer error -100" in ad["reason"],
           "a closed port: %r" % ad["reason"])
    expect(ad["request"] is None, "no ad request went out without the icons")


def stats():
    """/stats.json counts what the run and the test asked for."""
    server = Server({"ads": [classic(1), classic(2), "no ad here"],
                     "pages": {"/click": {"redirect_url": "{base}/landing/first"}}})
    try:
        shot = "screenshot " + os.path.join(WORK, "app.png")
        run(server.url, start_lines() + [shot, "tap " + BANNER, "wait 3", "wait 60", "wait 2",
                                         shot])
        # The test's own: a request without an ad, a pixel and a click of an ad of its own.
        server.get("/ad_source.php?s=nothex")
        server.get("/pixel/cpm?ad=mine")
        server.get("/pixel/cpm?ad=mine")
        server.get("/click?ad=text-url")
        # The server counts and logs a request after answering it: wait for the last one, so
        # the figures and the log are read with every request in them (a loaded machine may
        # take longer than the log's own short grace).
        for _ in range(40):
            if any("/click?ad=text-url" in l for l in server.log()):
                break
        status, body = server.get("/stats.json")
        expect(status == 200, "/stats.json answers")
        figures = json.loads(body)
        log = [parse_log_line(l) for l in server.log()
               if not l.startswith("listening") and " /stats.json " not in l]

        def path(target):
            return target.split("?")[0]

        def ad(target):
            return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query)).get("ad")

        requests = [l for l in log if l[0] == "GET" and path(l[1]) == "/ad_source.php"]
        impressions = [l for l in log if l[0] == "GET" and path(l[1]) == "/pixel/cpm"]
        clicks = [l for l in log if path(l[1]) == "/click" and l[2] < 400]
        totals = figures["totals"]
        expect(totals["requests"] == len(requests) == 3, "requests: %r" % totals)
        expect(totals["fills"] == 2, "the two scripted ads are fills, the test's is not")
        expect(totals["impressions"] == len(impressions) == 4, "impressions: %r" % totals)
        expect(totals["clicks"] == len(clicks) == 2, "clicks: %r" % totals)
        expect(abs(totals["ctr"] - 0.5) < 1e-9, "CTR is clicks per impression")
        rows = {row["id"]: row for row in figures["ads"]}
        for name in ("c1", "c2", "mine", "text-url"):
            expect(name in rows, "a row for %s: %r" % (name, list(rows)))
        for name, row in rows.items():
            expect(row["impressions"] == len([l for l in impressions if ad(l[1]) == name]),
                   "impressions of %s" % name)
            expect(row["clicks"] == len([l for l in clicks if ad(l[1]) == name]),
                   "clicks of %s" % name)
        expect(rows["c1"]["fills"] == 1 and rows["c2"]["fills"] == 1, "one fill each")
        expect(rows["c1"]["ctr"] == 1.0 and rows["mine"]["ctr"] == 0, "CTR per ad")
        recent = figures["recent"]
        expect([r["served"] for r in recent] == [None, "c2", "c1"], "newest first: %r" % recent)
        expect(dict((p["name"], p["value"]) for p in recent[0]["parameters"]) == {"s": "nothex"},
               "the parameters of the last request")
        first_query = urllib.parse.parse_qsl(urllib.parse.urlsplit(requests[0][1]).query,
                                             keep_blank_values=True)
        expect([(p["name"], p["value"]) for p in recent[2]["parameters"]] == first_query,
               "the first request's parameters, decoded")
        timeline = figures["timeline"]
        expect(sum(timeline["requests"]) == 3 and sum(timeline["clicks"]) == 2,
               "the chart's series count the same: %r" % timeline)
        status, page = server.get("/")
        expect(status == 200 and b"/stats.json" in page and b"<svg" in page and
               b"window.onerror" in page and b"<script src" not in page,
               "the live page draws its own chart from /stats.json")
    finally:
        server.stop()


def flex():
    """A flex ad times its assets; a flex ad whose asset fails says so."""
    def answer(name, asset):
        return {"6": "url", "8": "Flex", "jsonp_url": "{base}/click?ad=%s" % name,
                "cpm_url": "{base}/pixel/cpm?ad=%s" % name,
                "markup": {"$": {"orb": {"u": "{base}/static/iphone/flex/" + asset}},
                           "v": [{"t": "P", "f": [0, 0, 10, 10]}]}}

    server = Server([answer("f1", "orb.png")])
    try:
        run(server.url, start_lines() + ["screenshot " + os.path.join(WORK, "flex.png"), "wait 1"] +
            inspect_lines("flex"))
        ad = load("flex")["ads"][0]
        expect(ad["outcome"] == "loaded" and ad["kind"] == "flex" and ad["action"] == "url",
               "a loaded flex ad: %r %r %r" % (ad["outcome"], ad["kind"], ad["reason"]))
        check_steps(ad, ["icons", "request", "parse", "assets", "first drawing"], "flex")
        check_matches_log(load("flex"), server.log(), "flex")
    finally:
        server.stop()

    server = Server([answer("f2", "none.png")])
    try:
        run(server.url, start_lines() + inspect_lines("flex_failed"))
        ad = load("flex_failed")["ads"][0]
        expect(ad["outcome"] == "failed" and ad["kind"] == "flex" and
               ad["reason"] == "flex ad: a download was answered with status 400 or above "
                              "(kAdNetURLDownloadErrorDomain -3)", "a failed flex ad: %r" % ad["reason"])
        check_steps(ad, ["icons", "request", "parse", "assets"], "failed flex")
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [success_click_refresh, failures, stats, flex]))
