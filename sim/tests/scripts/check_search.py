#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks search ads and the search screen.

usage: check_search.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case serves a search ad (--ads) whose suggestion, click and help URLs are the server's
own, taps and types in zindle scripts on virtual time, and checks the app's log, its view-tree
dumps and the server's log. The browser that shows a search's results needs the web engine;
a case that needs it exits with 77 (skipped) when it cannot run here.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views, one  # noqa: E402
from e2e import BANNER  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
dump, load = APP.dump, APP.load

# The search screen's table starts under the 48-point bar; rows are 44 points tall.
TABLE_TOP = 48


def row(index):
    return "240 %d" % (TABLE_TOP + 44 * index + 22)


class Server(e2e.Server):
    """adnet-server serving the given answers; it logs the suggestion queries it decoded."""

    def __init__(self, ads):
        super().__init__(SERVER, WORK, ads)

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


def run(server, lines):
    """Runs one script against the server; answers the app's log lines."""
    return APP.run(lines, ["--ad-server", server.url])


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
    return e2e.start_lines(APP.data)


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
        expect(views(tree, "Keyboard"), "the keyboard shows")
        table = one(tree, "TableView")
        expect(table["hidden"] is True, "no suggestions before typing")
        expect(table["frame"] == [0, 48, 480, 110], "the table ends above the keyboard: %r"
               % table["frame"])
        web = views(tree, "WebView")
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
        expect(not views(cancelled, "Keyboard"), "the keyboard is gone")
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
    if e2e.web_engine_failed(tree):
        raise e2e.Skip("the web engine cannot run here")


def search_choose():
    server = Server({"ads": [search_ad(help_page=False)]})
    try:
        log = run(server, start_lines() + open_lines() + [
            "type will", "wait 1", "tap " + row(1), dump("sent"), "wait 3", dump("results")])
        sent = load("sent")
        bar = one(sent, "SearchBar")
        expect(bar["text"] == "will tomorrow", "the chosen row goes into the bar: %r" % bar)
        spinner = [s for s in views(sent, "ActivityIndicator") if s["frame"][2] == 25]
        expect(len(spinner) == 1, "the spinner shows: %r" % spinner)
        posts = server.requests("/click?ad=search-tile", "POST")
        expect(len(posts) == 1 and '"query":"will tomorrow"' in posts[0],
               "the click carries the query: %r" % posts)
        results = load("results")
        engine_check(results)
        web = one(results, "WebView")
        expect(web["url"] == server.url + "/landing/results?q=will%20tomorrow",
               "the results page: %r" % web["url"])
        expect(not views(results, "AdNetSearchBar"), "the browser replaced the search screen")
        expect(len(app_windows(results)) == 2, "the browser's window over the app's")
        expect(not [l for l in log if l.startswith("open URL")], "nothing leaves the app")
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [search_opens, search_suggest, search_choose]))
