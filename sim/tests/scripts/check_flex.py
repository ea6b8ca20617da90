#!/usr/bin/env python3
"""Runs the app headless against adnet-server with flex ad answers and checks the banner.

usage: check_flex.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case serves flex answers (--ads), runs zindle scripts on virtual time, and checks the
view-tree dumps, the app's log and the server's request log: the views the markup describes,
the pages and their indicator, swipes, what counts as a click and what the click reports,
the impression pixels, and the flip to the next flex ad.
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views  # noqa: E402
from e2e import BANNER_X, BANNER_Y  # noqa: E402
import check_ads as ads  # noqa: E402  (same arguments: the server, runner and banner helpers)
from check_ads import dump_path, load, banner, ad_views  # noqa: E402

WORK, CASE = ads.WORK, ads.CASE

PAGE_WIDTH = 224               # the paged view's width in MARKUP


def screen(x, y):
    """A point of the banner in screen coordinates."""
    return "%g %g" % (BANNER_X + x, BANNER_Y + y)


MARKUP = {
    "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"},
          "broken": "no description"},
    "ta": [0, 0, 280, 48],
    "itid": 2,
    "v": [
        {"t": "bg", "f": [0, 0, 320, 48], "bc": [0.2, 0.3, 0.6, 1]},
        {"t": "i", "f": [4, 4, 40, 40], "$": "orb", "b": True, "ut": "orb"},
        {"t": "p", "f": [48, 0, PAGE_WIDTH, 48], "ut": "pages", "p": [
            {"v": [{"t": "l", "f": [10, 4, 200, 22], "x": "First page", "ut": "first"}]},
            {"v": [{"t": "l", "f": [10, 4, 200, 22], "x": "Second page", "ut": "second"}]},
            {"v": [{"t": "l", "f": [10, 4, 200, 22], "x": "Third page"},
                   {"t": "P", "f": [10, 30, 50, 10], "bgc": [1, 1, 1, 1]}]}]},
        {"t": "P", "f": [286, 13, 22, 22], "bgc": [1, 0.8, 0.2, 1], "ut": "box", "cav": True,
         "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0.2, "tv": 1, "d": 2}]},
    ],
}

ONE_PAGE = {
    "v": [
        {"t": "bg", "f": [0, 0, 320, 48]},
        {"t": "p", "f": [0, 0, 320, 48], "p": [
            {"v": [{"t": "l", "f": [12, 12, 296, 24], "x": "Only page", "ut": "only"}]}]},
    ],
}


def flex(name, markup, action="sms"):
    return {
        "6": action,
        "8": "Flex %s" % name,
        "markup": markup,
        "jsonp_url": "{base}/click?ad=%s" % name,
        "cpm_url": "{base}/pixel/cpm?ad=%s" % name,
        "tracking_pixel": "{base}/pixel/track?ad=%s" % name,
    }


def with_click_page(answers):
    return {"ads": answers, "pages": {"/click": {"redirect_url": "{base}/landing/first"}}}


def containers(tree):
    return views(tree, "AdNetFlexAdContainerView")


def the_container(tree):
    found = ad_views(tree)
    expect(len(found) == 1 and found[0]["class"] == "AdNetFlexAdContainerView",
           "the banner holds one flex container: %r" % [v["class"] for v in found])
    return found[0]


def near(a, b, tolerance=1e-4):
    """Numbers (or lists of them) equal up to the single precision of the dump."""
    if isinstance(a, list) or isinstance(b, list):
        return (isinstance(a, list) and isinstance(b, list) and len(a) == len(b) and
                all(near(x, y, tolerance) for x, y in zip(a, b)))
    return abs(a - b) <= tolerance


def record(text):
    """A touch record "phase,x,y,time" or a scroll record "page,time" as numbers."""
    return [float(part) for part in text.split(",")]


# ---- cases ----

def views_and_frames():
    server = ads.Server(with_click_page([flex("f1", MARKUP)]))
    try:
        ads.run(server.url, ads.start_lines() + [
            "dump " + dump_path("before"), "screenshot " + os.path.join(WORK, "flex.png"),
            "wait 2", "dump " + dump_path("shown")])
        before, tree = load("before"), load("shown")
        # Headless runs draw as the window does: the ad is drawn once it is in the banner,
        # with no screenshot asked for.
        expect(the_container(before)["firstRendered"], "drawn before any screenshot")
        c = the_container(tree)
        expect(c["firstRendered"], "still drawn")
        expect(c["frame"] == [0, 0, 320, 48], "the container fills the banner: %r" % c["frame"])
        expect(c["touchableArea"] == [0, 0, 280, 48] and c["initialTouchIgnoreDuration"] == 2,
               "touchable area and ignore time from the markup: %r" % c)
        expect(c["uiTag"] == "container", "the container's tag")
        layers = [(v["class"], v["frame"]) for v in c["subviews"]]
        expect(layers == [("AdNetGradientView", [0, 0, 320, 48]),
                          ("AdNetImageView", [4, 4, 40, 40]),
                          ("AdNetPagingScrollView", [48, 0, PAGE_WIDTH, 48]),
                          ("AdNetPlainView", [286, 13, 22, 22])],
               "the top-level views back to front with their frames: %r" % layers)
        gradient, image, paged, box = c["subviews"]
        expect(near(gradient["baseGradientColor"], [0.2, 0.3, 0.6, 1]) and
               gradient["initialAlpha"] == 0.5 and gradient["endPointY"] == 0.4375,
               "the gradient's colour and the classic shine: %r" % gradient)
        expect(image["beveled"] and image["imageSize"] == [40, 40] and image["uiTag"] == "orb",
               "the bevelled picture of the asset: %r" % image)
        expect(box["uiTag"] == "box", "the box's tag")
        expect(paged["uiTag"] == "pages" and paged["numberOfPages"] == 3 and
               paged["storedScrolls"] == [], "the paged view: %r" % paged)

        scroll = e2e.one(paged, "ScrollView")
        expect(scroll["frame"] == [0, 0, PAGE_WIDTH, 48] and scroll["pagingEnabled"] and
               scroll["contentSize"] == [3 * PAGE_WIDTH, 48] and
               scroll["contentOffset"] == [0, 0],
               "the scroll area pages over three page widths: %r" % scroll)
        content = e2e.one(scroll, "AdNetTouchForwardingView")
        expect(content["frame"] == [0, 0, 3 * PAGE_WIDTH, 48], "the content spans the pages")
        placed = [(v["class"], v["frame"], v.get("text")) for v in content["subviews"]]
        expect(placed == [
            ("AdNetLabelView", [10, 4, 200, 22], "First page"),
            ("AdNetLabelView", [10 + PAGE_WIDTH, 4, 200, 22], "Second page"),
            ("AdNetLabelView", [10 + 2 * PAGE_WIDTH, 4, 200, 22], "Third page"),
            ("AdNetPlainView", [10 + 2 * PAGE_WIDTH, 30, 50, 10], None)],
            "each page's views shifted by the page width: %r" % placed)

        dots = e2e.one(paged, "PageControl")
        expect(dots["numberOfPages"] == 3 and dots["currentPage"] == 0 and dots["showsDots"],
               "three dots on the first page: %r" % dots)
        expect(dots["center"] == [PAGE_WIDTH / 2, 48 - 6] and
               near(dots["transform"], [0.7, 0, 0, 0.7, 0, 0]),
               "the dots at the bottom centre, scaled to 0.7: %r" % dots)
        expect(near(dots["alpha"], 0.35), "the dots faded to rest: %r" % dots["alpha"])
        expect(paged["subviews"].index(dots) > paged["subviews"].index(scroll),
               "the dots lie above the pages")
    finally:
        server.stop()


def swipe_and_click():
    server = ads.Server(with_click_page([flex("f1", MARKUP)]))
    try:
        start_x = 48 + 200   # a finger on the paged view, moved left by 160 points
        swipe = ["down " + screen(start_x, 24)]
        for dx in (40, 80, 120, 160):
            swipe += ["wait 0.05", "move " + screen(start_x - dx, 24)]
        swipe += ["up", "wait 1.5"]
        log = ads.run(server.url, ads.start_lines() + [
            "screenshot " + os.path.join(WORK, "a.png"), "wait 2.5"] + swipe + [
            "dump " + dump_path("swiped"),
            "screenshot " + os.path.join(WORK, "swiped.png"),
            "tap " + screen(100, 14), "wait 2", "dump " + dump_path("clicked")])
        paged = e2e.one(load("swiped"), "AdNetPagingScrollView")
        scroll = e2e.one(paged, "ScrollView")
        expect(scroll["contentOffset"] == [PAGE_WIDTH, 0] and scroll["page"] == 1,
               "the swipe rests on the second page: %r" % scroll)
        expect(e2e.one(paged, "PageControl")["currentPage"] == 1, "the dots follow the page")
        scrolls = paged["storedScrolls"]
        # The first drawing came as the ad arrived, 2 s before the screenshot.
        expect(len(scrolls) == 1 and record(scrolls[0])[0] == 1 and
               4.5 < record(scrolls[0])[1] < 4.8,
               "one scroll record for page 1, timed from the first drawing: %r" % scrolls)

        bodies = server.bodies("/click?ad=")
        expect(len(bodies) == 1, "the swipe is no click; the tap is: %r" % bodies)
        interactions = bodies[0]["interactions"]
        expect(sorted(interactions) == ["container", "pages", "second"],
               "histories by tag, only of views that have one: %r" % interactions)
        expect(interactions["pages"] == scrolls, "the scroll history as recorded")
        tap_time = record(scrolls[0])[1]
        container = [record(r) for r in interactions["container"]["touches"]]
        expect(len(container) == 2 and container[0][:3] == [0, 100, 14] and
               container[1][:3] == [1, 100, 14],
               "the container's records in its own coordinates: %r" % container)
        expect(all(t[3] > tap_time for t in container), "the tap comes after the swipe")
        label = [record(r) for r in interactions["second"]["touches"]]
        # 100 - 48 in the paged view, + one page of offset, - the label's x on page 1.
        expect([t[:3] for t in label] == [[0, 42, 10], [1, 42, 10]],
               "the tapped label's records in its own coordinates: %r" % label)
        expect(("open URL %s/landing/first" % server.url) in log, "the click answer is followed")
        expect(len(containers(load("clicked"))) == 1, "the ad stays after its click")
    finally:
        server.stop()


def touches_that_do_not_count():
    server = ads.Server(with_click_page([flex("f1", MARKUP)]))
    try:
        orb, box = screen(20, 24), screen(297, 24)
        # The ad is drawn a frame after it arrives, as the start's wait begins.
        ads.run(server.url, ads.start_lines() + [
            "tap " + orb,                                            # inside the ignore time
            "wait 1",
            "down " + box, "dump " + dump_path("outside"), "up",     # outside the area
            "wait 1", "dump " + dump_path("quiet"),
            "tap " + orb, "wait 2"])                                 # a click at last
        expect(not the_container(load("outside"))["touched"],
               "a finger outside the touchable area does not highlight the ad")
        bodies = server.bodies("/click?ad=")
        expect(len(bodies) == 1, "only the last tap clicks: %r" % bodies)
        interactions = bodies[0]["interactions"]
        container = interactions["container"]["touches"]
        frame = 1 / 60
        expect(len(container) == 2 and all(abs(record(r)[3] - (4 - frame)) < 1e-3
                                           for r in container),
               "the container recorded only the touch that counts: %r" % container)
        orb_records = interactions["orb"]["touches"]
        expect(len(orb_records) == 4 and
               all(abs(record(r)[3] - t) < 1e-3 for r, t in
                   zip(orb_records, [2 - frame, 2 - frame, 4 - frame, 4 - frame])),
               "the picture recorded every tap, timed from the first drawing: %r" % orb_records)
        expect([record(r)[:3] for r in interactions["box"]["touches"]] ==
               [[0, 11, 11], [1, 11, 11]],
               "the box still records the touch outside the area: %r" % interactions["box"])
        expect(interactions["pages"] == [], "a paged view never scrolled sends an empty list")
    finally:
        server.stop()


def pixels_once():
    server = ads.Server([flex("f1", MARKUP)])
    try:
        # No screenshot: the run's own drawing sends the pixels, once.
        ads.run(server.url, ads.start_lines() + ["wait 5", "dump " + dump_path("drawn")])
        expect(the_container(load("drawn"))["firstRendered"], "drawn without a screenshot")
        expect(len(server.requests("/pixel/cpm?ad=f1")) == 1, "the impression pixel goes once")
        expect(len(server.requests("/pixel/track?ad=f1")) == 1, "the tracking pixel goes once")
        # The disclaimer is off for good after the first run. Screenshots draw again, and
        # the second run's ad still sends its pixels once.
        ads.run(server.url, ["wait 2",
            "screenshot " + os.path.join(WORK, "a.png"), "wait 5",
            "screenshot " + os.path.join(WORK, "b.png"), "wait 5",
            "screenshot " + os.path.join(WORK, "c.png")])
        expect(len(server.requests("/pixel/cpm?ad=f1")) == 2, "one impression pixel a run")
        expect(len(server.requests("/pixel/track?ad=f1")) == 2, "one tracking pixel a run")
        expect(len(server.requests("/static/iphone/flex/orb.png")) == 2,
               "each run downloads the asset once")
    finally:
        server.stop()


def flip_to_next():
    server = ads.Server([flex("f1", MARKUP), flex("f2", ONE_PAGE)])
    try:
        log = ads.run(server.url, ads.start_lines() + [
            "screenshot " + os.path.join(WORK, "first.png"), "dump " + dump_path("first"),
            "wait 58.3", "dump " + dump_path("flipping"),
            "wait 1", "dump " + dump_path("flipped"),
            "screenshot " + os.path.join(WORK, "second.png"), "wait 1"])
        expect(log.count("AdNet: Did receive ad") == 1, "the app hears of the first ad only")
        first = load("first")
        expect(len(containers(first)) == 1 and
               e2e.one(first, "AdNetPagingScrollView")["numberOfPages"] == 3, "the first flex ad")
        flip = banner(load("flipping")).get("transition")
        expect(flip and flip["kind"] == "flipFromRight" and flip["outgoingSubviews"] == 1,
               "the next flex ad flips in over the old one: %r" % flip)
        flipped = load("flipped")
        expect("transition" not in banner(flipped), "the flip has ended")
        c = the_container(flipped)
        expect(len(containers(flipped)) == 1, "the old container is gone from the screen")
        expect(not views(flipped, "AdNetImageView") and not views(flipped, "AdNetPlainView"),
               "none of the old ad's views is left")
        paged = e2e.one(c, "AdNetPagingScrollView")
        dots = e2e.one(paged, "PageControl")
        expect(paged["numberOfPages"] == 1 and not dots["showsDots"] and
               dots["hidesForSinglePage"], "a single page hides its dots: %r" % dots)
        label = e2e.one(c, "AdNetLabelView")
        expect(label["text"] == "Only page" and label["frame"] == [12, 12, 296, 24],
               "the new ad's label: %r" % label)
        expect(len(server.requests("/pixel/cpm?ad=f2")) == 1, "the new ad's pixel once drawn")
    finally:
        server.stop()


def nested_pages(depth):
    view = {"t": "l", "f": [0, 0, 50, 20], "x": "deep"}
    for _ in range(depth):
        view = {"t": "p", "f": [0, 0, 100, 48], "p": [{"v": [view]}]}
    return view


# Markup no ad network should send: numbers far out of range or no numbers at all, pages
# nested deeper than the client follows, a zero-width and a 100 000-page paged view, a
# 100 000-character label, animations of absurd timing, assets that are no picture or no web
# address. Written with exponents without a sign, which is how the JSON library reads them.
HOSTILE = {
    "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"},
          "page": {"u": "{base}/static/iphone/canvas.html"}},
    "ta": [0, 0, 1e30, "nan"], "itid": "1e999",
    "v": [
        {"t": "bg", "f": [0, 0, 1e30, 1e30], "ia": "inf", "bc": [1e30, -1e30, "nan", 2]},
        {"t": "l", "f": [0, 0, 320, 48], "x": "Huge", "fs": 1e30, "mfs": -1e30, "nol": -5},
        {"t": "l", "f": [0, 0, 320, 48], "x": "Tiny", "fs": -3, "fn": "No Such Font"},
        {"t": "l", "f": [-1e30, -1e30, 1e30, 1e30], "x": "x" * 100000, "nol": 0},
        {"t": "i", "$": "page", "f": [0, 0, 40, 40], "ut": "not a picture"},
        {"t": "i", "$": "file", "f": [0, 0, 40, 40]},
        {"t": "i", "$": "orb", "f": [0, 0, 40, 40], "b": 1, "bw": 1e30, "br": -5, "bcmp": "nan"},
        {"t": "p", "f": [0, 0, 0, 48], "ip": 1e30, "p": [{"v": []}, {"v": []}]},
        {"t": "p", "f": [0, 0, 320, 48], "ip": -7, "p": [{"v": []}] * 100000},
        nested_pages(12),
        {"t": "P", "f": [10, 10, 10, 10],
         "a": [{"t": "B", "kp": "transform", "vt": "T3", "fv": [1e30] * 16, "tv": ["nan"] * 16,
                "d": 1e-30, "rc": 1e30, "s": 0},
               {"t": "K", "kp": "position", "vt": "P", "vs": [[1e30, 1e30], [0, 0]], "d": -5,
                "s": -1},
               {"t": "B", "kp": "bounds", "vt": "R", "fv": [0, 0, -1e30, 1e30], "bt": -1e30,
                "to": 1e30}],
         "ag": {"d": 0, "rc": 1e30, "s": 0}},
        {"t": "P", "f": ["1e999", "-1e999", 10, 10], "bgc": ["nan", "nan", "nan", "nan"]},
    ],
}


def hostile_markup():
    # Python writes 1e30 as 1e+30, which the JSON library does not read as one number.
    path = os.path.join(WORK, "hostile.json")
    with open(path, "w") as f:
        text = json.dumps(with_click_page([flex("h", HOSTILE)]))
        f.write(re.sub(r"(\d)e\+(\d)", r"\1e\2", text))
    server = ads.Server(None, extra=("--ads", path))
    try:
        log = ads.run(server.url, ads.start_lines() + [
            "dump " + dump_path("built"), "screenshot " + os.path.join(WORK, "a.png"),
            "wait 1", "screenshot " + os.path.join(WORK, "b.png"),
            "down " + screen(200, 24), "wait 0.05", "move " + screen(100, 24), "wait 0.05",
            "move " + screen(20, 24), "up", "wait 2", "tap " + screen(20, 28), "wait 2",
            "screenshot " + os.path.join(WORK, "c.png"), "dump " + dump_path("after")])
        expect("AdNet: Did receive ad" in log, "the ad loads all the same: %r" % log)
        tree = load("after")
        c = the_container(tree)
        expect(c["touchableArea"] == [0, 0, 320, 48],
               "an unusable touchable area gives the whole ad: %r" % c["touchableArea"])
        expect(c["initialTouchIgnoreDuration"] == 1e9, "an endless ignore time is held in bounds")
        expect(not server.bodies("/click?ad="), "no touch counts within the ignore time")
        images = views(tree, "AdNetImageView")
        expect(len(images) == 1 and images[0]["imageSize"] == [40, 40],
               "only the real picture makes an image view: %r" % images)
        paged = views(tree, "AdNetPagingScrollView")
        expect(len(paged) == 2 + 4, "pages nest at most four deep: %d" % len(paged))
        expect(not [v for v in views(tree, "AdNetLabelView") if v["text"] == "deep"],
               "nothing of the pages beyond the limit is built")
        expect(sorted(v["numberOfPages"] for v in paged)[-1] == 100000, "the long paged view")
        fetched = [l.split()[1] for l in server.log()
                   if l.startswith("GET /static/iphone/flex/") or
                   l.startswith("GET /static/iphone/canvas")]
        expect(sorted(fetched) == ["/static/iphone/canvas.html", "/static/iphone/flex/orb.png"],
               "only the web addresses are fetched: %r" % fetched)
    finally:
        server.stop()


def failing_markup():
    cases = {
        "an asset that is not there": {"$": {"orb": {"u": "{base}/static/iphone/flex/none.png"}},
                                       "v": [{"t": "P", "f": [0, 0, 10, 10]}]},
        "assets that are no dictionary": {"$": [{"u": "{base}/static/iphone/flex/orb.png"}],
                                          "v": [{"t": "P", "f": [0, 0, 10, 10]}]},
        "an asset at an address that is never fetched": {
            "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"},
                  "file": {"u": "file:///etc/passwd"}},
            "v": [{"t": "P", "f": [0, 0, 10, 10]}]},
    }
    for name, markup in cases.items():
        server = ads.Server([flex("bad", markup)])
        try:
            ads.APP.forget()
            log = ads.run(server.url, ads.start_lines() + ["dump " + dump_path("failed"),
                                                           "shake", "wait 4"])
            expect("AdNet: Did fail to receive ad" in log, "%s: the ad fails: %r" % (name, log))
            expect(ads.host_hidden(load("failed")), "%s: the banner place stays empty" % name)
            expect(not containers(load("failed")), "%s: no flex container" % name)
            expect(any(l.startswith("randomID: ") for l in log), "%s: the ball answers" % name)
        finally:
            server.stop()


def png_pixel(path, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    return e2e.read_png(path)[2][y][x]


FADING_BOX = {
    "v": [
        {"t": "P", "f": [0, 0, 320, 48], "bgc": [0, 0, 0, 1]},
        {"t": "P", "f": [100, 10, 20, 20], "bgc": [1, 1, 1, 1], "ut": "box",
         "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 2}]},
    ],
}


def animation_runs():
    server = ads.Server([flex("fade", FADING_BOX)])
    try:
        shots = [os.path.join(WORK, "at%d.png" % i) for i in range(3)]
        # The ad arrives as the first wait begins and is drawn a frame later, which starts
        # its animation: no screenshot is needed for that.
        ads.run(server.url, [
            "alert 1", "wait 0.5", "screenshot " + shots[0],
            "wait 1", "screenshot " + shots[1], "wait 1.5", "screenshot " + shots[2],
            "dump " + dump_path("ended")])
        levels = [png_pixel(path, *[int(n) for n in screen(110, 20).split()])[0]
                  for path in shots]
        # Linear from 0 to 1 over 2 s: a quarter, three quarters, then the model value again.
        expect(abs(levels[0] - 64) < 20 and abs(levels[1] - 191) < 20 and levels[2] > 245,
               "the box fades in as its animation says: %r" % levels)
        box = [v for v in views(load("ended"), "AdNetPlainView") if v["uiTag"] == "box"]
        expect(len(box) == 1 and box[0]["alpha"] == 1, "its model value stays: %r" % box)
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [views_and_frames, swipe_and_click, touches_that_do_not_count,
                                   pixels_once, flip_to_next, animation_runs, hostile_markup,
                                   failing_markup]))
