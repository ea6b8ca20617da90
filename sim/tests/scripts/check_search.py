#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks search ads and the search screen.

usage: check_search.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case serves a search ad (--ads) whose suggestion, click and help URLs are the server's
own, taps and types in zindle scripts on virtual time, and checks the app's log, its view-tree
dumps and the server's log. The browser that shows a search's results needs the web engine;
a case that needs it exits with 77 (skipped) when it cannot run here.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
DATA = os.path.join(WORK, "data")
SKIP = 77

BANNER = "240 296"
# The search screen's table starts under the 48-point bar; rows are 44 points tall.
TABLE_TOP = 48


def row(index):
    return "240 %d" % (TABLE_TOP + 44 * index + 22)


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


class Server:
    """adnet-server as a child process; its log lines are collected as they come."""

    def __init__(self, ads):
        path = os.path.join(WORK, "ads.json")
        with open(path, "w") as f:
            json.dump(ads, f)
        self.process = subprocess.Popen([SERVER, "--port", "0", "--ads", path],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, encoding="utf-8", errors="replace")
        first = self.process.stdout.readline().strip()
        expect(first.startswith("listening on http://"), "adnet-server starts: %r" % first)
        self.url = first.split()[-1]
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        time.sleep(0.3)
        with self.lock:
            return list(self.lines)

    def requests(self, prefix, method="GET"):
        return [l for l in self.log() if l.startswith(method + " " + prefix)]

    def queries(self):
        """The suggestion queries as the server decoded them, in the order they came."""
        out = []
        for line in self.log():
            m = re.fullmatch(r'suggest query="(.*)"', line)
            if m:
                raw = re.sub(rb"\\x([0-9a-f]{2})", lambda h: bytes([int(h.group(1), 16)]),
                             m.group(1).encode("utf-8"))
                out.append(raw.decode("utf-8"))
        return out

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run(server, lines):
    """Runs one script; answers the app's log lines."""
    script = os.path.join(WORK, "run.zs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    started = time.time()
    done = subprocess.run([ZINDLE, "--headless", "--virtual-time", "--data-dir", DATA,
                           "--ad-server", server.url, "--script", script],
                          capture_output=True, text=True, timeout=240)
    print("  zindle ran %.1f s" % (time.time() - started))
    expect(done.returncode == 0,
           "zindle exited with %d: %s" % (done.returncode, done.stderr.strip()[-2000:]))
    return done.stdout.splitlines()


def dump(name):
    return "dump " + os.path.join(WORK, name + ".json")


def load(name):
    with open(os.path.join(WORK, name + ".json")) as f:
        return json.load(f)


def views(root, cls=None):
    out = []
    stack = [root]
    while stack:
        v = stack.pop()
        if cls is None or v["class"] == cls:
            out.append(v)
        stack.extend(reversed(v["subviews"]))
    return out


def every(tree, cls):
    return [v for w in tree["windows"] for v in views(w, cls)]


def one(tree, cls):
    found = every(tree, cls)
    expect(len(found) == 1, "one %s on screen: %d" % (cls, len(found)))
    return found[0]


def rows(tree):
    table = one(tree, "TableView")
    cells = sorted((c for c in views(table, "TableViewCell")), key=lambda c: c["frame"][1])
    return table, [c["text"] for c in cells]


def app_windows(tree):
    """The windows other than the on-screen keyboard."""
    return [w for w in tree["windows"] if w["class"] != "Keyboard"]


def search_ad(help_page=True):
    ad = {"text": "Search the answer archive", "6": "search", "8": "Answer Archive", "20": 1,
          "204": "/static/iphone/pictures/lens.png", "21": "Ask the archive a question",
          "suggestion_url": "{base}/suggest?ad=search-tile",
          "jsonp_url": "{base}/click?ad=search-tile",
          "cpm_url": "{base}/pixel/cpm?ad=search-tile"}
    if help_page:
        ad["22"] = "{base}/landing/search-help"
    return ad


def start_lines():
    # The first run of a case dismisses the disclaimer for good; then the first ad arrives.
    first = not os.path.exists(os.path.join(DATA, "Preferences"))
    return (["alert 1"] if first else []) + ["wait 2"]


def open_lines():
    return ["tap " + BANNER, "wait 2"]


# ---- cases ----

def search_opens():
    server = Server({"ads": [search_ad()]})
    try:
        log = run(server, start_lines() + [
            dump("banner"), "screenshot " + os.path.join(WORK, "banner.png")] + open_lines() + [
            dump("open"), "screenshot " + os.path.join(WORK, "search.png"),
            "type will", "wait 1", dump("typed"),
            "screenshot " + os.path.join(WORK, "search-suggestions.png"),
            "tap 445 24", "wait 2", dump("cancelled")])
        expect("AdNet: Did receive ad" in log, "the ad arrives: %r" % log)

        banner = load("banner")
        ad_view = one(banner, "AdNetSearchAdView")
        expect(ad_view["frame"] == [0, 0, 320, 48], "the search banner fills the banner")
        expect(not ad_view["subviews"], "no action icon")

        tree = load("open")
        expect(len(app_windows(tree)) == 2, "the search screen's window over the app's")
        bar = one(tree, "AdNetSearchBar")
        expect(bar["frame"] == [0, 0, 480, 48], "the bar in the banner's place: %r" % bar["frame"])
        inner = one(tree, "SearchBar")
        expect(inner["placeholder"] == "Ask the archive a question",
               "the ad's placeholder: %r" % inner["placeholder"])
        expect(inner["firstResponder"] is True, "the keyboard is up for the bar")
        expect(every(tree, "Keyboard"), "the keyboard shows")
        table = one(tree, "TableView")
        expect(table["hidden"] is True, "no suggestions before typing")
        expect(table["frame"] == [0, 48, 480, 110], "the table ends above the keyboard: %r"
               % table["frame"])
        web = every(tree, "WebView")
        expect(len(web) == 1 and web[0]["url"] == server.url + "/landing/search-help",
               "the help page under the bar: %r" % web)
        expect(not server.requests("/click", "POST"), "opening the search screen is no click")
        expect(one(tree, "AdNetView")["hidden"] is True, "the banner's picture moved up")

        typed = load("typed")
        _, texts = rows(typed)
        expect(texts[:2] == ["will", "will tomorrow"], "suggestions listed: %r" % texts)
        expect(server.queries() == ["will"], "one fetch: %r" % server.queries())

        cancelled = load("cancelled")
        expect(len(app_windows(cancelled)) == 1, "cancel gives the screen back")
        expect(not every(cancelled, "Keyboard"), "the keyboard is gone")
        expect(one(cancelled, "AdNetView")["hidden"] is False, "the banner shows again")
        expect(one(cancelled, "AdNetSearchAdView"), "with the search ad")
        expect(not server.requests("/click", "POST"), "no click was reported")
    finally:
        server.stop()


def search_suggest():
    server = Server({"ads": [search_ad(help_page=False)]})
    try:
        run(server, start_lines() +
            open_lines() + ["type AT&T =x+y", "wait 1", dump("att"), "tap 445 24", "wait 2"] +
            open_lines() + ["type caf\u00e9", "wait 1", dump("cafe"), "tap 445 24", "wait 2"] +
            # The answer for "slow" comes 1.5 s late, after the one for "slowx".
            open_lines() + ["type slow", "type x", "wait 3", dump("late")])
        queries = server.queries()
        # "slow" and "slowx" travel on two connections: the server may see them in either order.
        expect(queries[:2] == ["AT&T =x+y", "caf\u00e9"] and
               sorted(queries[2:]) == ["slow", "slowx"],
               "the server reads back exactly what was typed: %r" % queries)
        for name, text in [("att", "AT&T =x+y"), ("cafe", "caf\u00e9")]:
            _, texts = rows(load(name))
            expect(texts[:2] == [text, text + " tomorrow"], "%s listed: %r" % (name, texts))
        fetched = server.requests("/suggest")
        expect(any("query=AT%26T%20%3Dx%2By" in l for l in fetched),
               "&, = and + are escaped: %r" % fetched)
        order = [l.split()[1] for l in fetched[2:]]
        expect(len(order) == 2 and order[0].endswith("query=slowx")
               and order[1].endswith("query=slow"),
               "the answer for \"slow\" went out last: %r" % order)
        table, texts = rows(load("late"))
        expect(table["hidden"] is False and texts[:2] == ["slowx", "slowx tomorrow"],
               "the late answer for \"slow\" did not replace the list: %r" % texts)
    finally:
        server.stop()


def engine_check(tree):
    web = every(tree, "WebView")
    if web and web[0]["url"] and not web[0]["title"] and not web[0]["loading"]:
        raise Skip("the web engine cannot run here")


def search_choose():
    server = Server({"ads": [search_ad(help_page=False)]})
    try:
        log = run(server, start_lines() + open_lines() + [
            "type will", "wait 1", "tap " + row(1), dump("sent"), "wait 3", dump("results")])
        sent = load("sent")
        bar = one(sent, "SearchBar")
        expect(bar["text"] == "will tomorrow", "the chosen row goes into the bar: %r" % bar)
        spinner = [s for s in every(sent, "ActivityIndicator") if s["frame"][2] == 25]
        expect(len(spinner) == 1, "the spinner shows: %r" % spinner)
        posts = server.requests("/click?ad=search-tile", "POST")
        expect(len(posts) == 1 and '"query":"will tomorrow"' in posts[0],
               "the click carries the query: %r" % posts)
        results = load("results")
        engine_check(results)
        web = one(results, "WebView")
        expect(web["url"] == server.url + "/landing/results?q=will%20tomorrow",
               "the results page: %r" % web["url"])
        expect(not every(results, "AdNetSearchBar"), "the browser replaced the search screen")
        expect(len(app_windows(results)) == 2, "the browser's window over the app's")
        expect(not [l for l in log if l.startswith("open URL")], "nothing leaves the app")
    finally:
        server.stop()


CASES = {f.__name__: f for f in (search_opens, search_suggest, search_choose)}


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    try:
        CASES[CASE]()
    except Skip as skip:
        print("skip %s: %s" % (CASE, skip))
        return SKIP
    except Failure as failure:
        print("FAIL %s: %s" % (CASE, failure))
        return 1
    print("ok %s" % CASE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
