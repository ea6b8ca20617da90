#!/usr/bin/env python3
"""The fault matrix: every download kind of the ad client under every fault that applies to it.

usage: check_faults.py ZINDLE ADNET_SERVER WORKDIR KIND [MODE...]

A case is one row of KINDS x its modes: adnet-server serves given answers (--ads) with the
kind's one path faulted ({"fault": MODE}), and zindle runs headless on virtual time with
--transfer-deadline 2. Every case checks that zindle neither crashes nor reports a memory
fault, that the server saw the fault, that the script goes on and a dump taken after the
deadline shows the app back at rest (the banner tappable, no screen stuck open), that a failure
is recorded once where one is due, and that the next good ad shows. The kind's modes run side
by side in their own work folders; the run prints, per case, the real time from the fault to
the app's next ad request and zindle's peak memory, and for bomb and big the memory above a
plain run (mode none) of the same kind.

With FAULT_MATRIX_REPLAY=1 each case is also recorded (zindle --record) and the recording is
replayed offline (zindle --replay), which must say "replay: identical": the same log and the
same final screen without the server, the fault played back from the file.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, expect, views, classic  # noqa: E402
from e2e import BANNER, BROWSER_DONE, SEARCH_CANCEL  # noqa: E402

ZINDLE, SERVER, WORK, KIND = sys.argv[1:5]
ONLY = sys.argv[5:]

DEADLINE = 2
END_CALL = "240 255"  # the simulator's calling screen
NEXT_TEXT = "The next good ad"
FIRST_TEXT = "The first ad"

# Faults of the connection and of the answer; pictures also get the oversized ones.
MODES = ["drip", "stall", "short", "cut", "reset", "no-location", "loop", "empty", "status"]
PICTURE_MODES = MODES + ["bomb", "big", "none"]  # none: the plain run their memory is held to
MEMORY_ABOVE_PLAIN = 100 * 1024  # KiB a picture fault may add to zindle's peak
# Modes in which the transfer itself fails (the others deliver a wrong but whole answer).
FAILING = {"drip", "stall", "cut", "reset", "loop", "status"}
# Modes that leave an ad without its picture: the transfer failed, or its bytes are no
# picture the client takes (bomb and big declare more than 2048 x 2048 pixels).
NO_PICTURE = FAILING | {"short", "empty", "no-location", "bomb", "big"}
# Modes in which the web engine fails the page; in the others it shows what came (an empty
# page, the server's error page).
PAGE_FAILS = {"drip", "stall", "short", "cut", "reset", "loop"}
REPLAY = os.environ.get("FAULT_MATRIX_REPLAY") == "1"


class Case:
    """One row: a kind of download, the fault mode, its work folder and what the run left."""

    def __init__(self, kind, mode):
        self.kind, self.mode = kind, mode
        self.name = "%s-%s" % (kind["name"], mode)
        self.work = os.path.join(WORK, self.name)
        self.app = e2e.App(ZINDLE, self.work)

    def dump(self, name):
        return self.app.dump(name)

    def load(self, name):
        return self.app.load(name)

    def run(self, lines, args):
        """Runs zindle on the script; answers (exit code, stdout lines, stderr, peak KiB)."""
        script = self.app.path("run.zs")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        command = [ZINDLE, "--headless", "--virtual-time", "--data-dir", self.app.data,
                   "--script", script, "--transfer-deadline", str(DEADLINE)] + list(args)
        if REPLAY:
            command += ["--record", self.app.path("session.har")]
        out, err = open(self.app.path("out.txt"), "w+"), open(self.app.path("err.txt"), "w+")
        with out, err:
            process = subprocess.Popen(command, stdout=out, stderr=err)
            timer = threading.Timer(240, process.kill)
            timer.start()
            _, status, usage = os.wait4(process.pid, 0)
            timer.cancel()
            process.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            return process.returncode, out.read().splitlines(), err.read(), usage.ru_maxrss


def short(line):
    """A server log line without its user agent and device identifier."""
    return line.split(" ua=")[0] + (" body: ..." if " body: " in line else "") + (
        " " + line.rsplit(" ", 1)[1] if line.endswith(")") else "")


def banner_texts(tree):
    """The texts of the ad views in the banner."""
    found = views(tree, "AdNetView")
    if not found:
        return []
    return [v.get("text") for v in views(found[0]) if v["class"].startswith("AdNet")
            and v.get("text")]


def app_windows(tree):
    return [w for w in tree["windows"] if w["class"] != "Keyboard"]


def fault_page(mode, extra=None):
    page = {"fault": mode}
    if mode == "status":
        page["status"] = 503
    page.update(extra or {})
    return page


# ---- the kinds ----
# Each kind names the faulted path, the answers and pages around it, the script lines from
# the first ad on (the fault happens in `trigger`; `idle` is dumped after it, then `after`
# runs and `next` is dumped once the next good ad should show), and its own checks.

def first_ad():
    return classic(0, text=FIRST_TEXT)


def next_ads():
    return [classic(2, text=NEXT_TEXT), classic(3, text=NEXT_TEXT)]


def refresh_lines():
    """The refresh that brings the faulted ad, and time past the deadline."""
    return ["wait 60", "wait 3"]


KINDS = {}


def kind(name, modes, path, ads, pages=None, trigger=(), after=("wait 60",), args=(),
         fault=None, loads_faulted_ad=True, fails=(), downloads=1, screen_at_rest=True,
         web=False):
    """`fails`: the modes in which the faulted ad must fail; `downloads`: how many times the ad
    may fetch the faulted path; `after`: lines, or a function of the mode giving them;
    `screen_at_rest`: nothing is open over the app when `idle` is dumped (false where the
    kind's own screen is still meant to be open: the browser, the search, a call); `web`: the
    web engine fetches the faulted path."""
    KINDS[name] = {"name": name, "modes": modes, "path": path, "ads": ads, "pages": pages or {},
                   "trigger": list(trigger), "after": after if callable(after) else list(after),
                   "args": list(args), "fault": fault or {}, "check": None,
                   "loads_faulted_ad": loads_faulted_ad, "fails": set(fails),
                   "downloads": downloads, "screen_at_rest": screen_at_rest, "web": web}


# The ad request: the refresh after the first ad is faulted.
kind("request", MODES, "/ad_source.php",
     [first_ad(), classic(1, text="Never seen")] + next_ads(),
     fault={"after": 1, "times": 1}, trigger=refresh_lines(), downloads=3,
     fails={"drip", "stall", "short", "cut", "empty", "status"})
# The ad's picture, its action icon, its impression pixel, a flex ad's asset: the faulted ad
# comes with the refresh.
kind("picture", PICTURE_MODES, "/f/picture.png",
     [first_ad(), classic(1, text="Broken picture", **{"204": "/f/picture.png"})] + next_ads(),
     trigger=refresh_lines(), fails=NO_PICTURE)
kind("action-icon", PICTURE_MODES, "/static/iphone/img/app.png",
     [first_ad(), classic(1, text="Broken icon", action="app")] + next_ads(),
     trigger=refresh_lines(), fails=NO_PICTURE)
kind("pixel", MODES, "/f/pixel",
     [first_ad(), classic(1, text="Faulted pixel", cpm_url="{base}/f/pixel?ad=c1")] + next_ads(),
     trigger=["wait 60", "screenshot PNG", "wait 3"], loads_faulted_ad=False)
FLEX_MARKUP = {
    "$": {"orb": {"u": "{base}/f/asset.png"}},
    "v": [{"t": "bg", "f": [0, 0, 320, 48], "bc": [0.2, 0.3, 0.6, 1]},
          {"t": "i", "f": [4, 4, 40, 40], "$": "orb"}],
}
kind("flex-asset", PICTURE_MODES, "/f/asset.png",
     [first_ad(), {"6": "url", "8": "Flex", "markup": FLEX_MARKUP,
                   "jsonp_url": "{base}/click?ad=flex"}] + next_ads(),
     trigger=refresh_lines(), fails=FAILING)
# The strings table of the first start.
kind("strings", MODES, "/static/iphone/i18n/20090617/en.strings", [first_ad()] + next_ads(),
     fault={"times": 1}, trigger=["wait 3"], loads_faulted_ad=False)
# The click report: the banner is tapped twice; each tap posts.
kind("click", MODES, "/f/click",
     [classic(1, text=FIRST_TEXT, jsonp_url="{base}/f/click?ad=c1")] + next_ads(),
     trigger=["tap " + BANNER, "wait 3"], after=["tap " + BANNER, "wait 3", "wait 60"],
     loads_faulted_ad=False, downloads=2)


def answers_click(ad_number, answer):
    return {"/click?ad=c%d" % ad_number: answer}


# A landing page in the browser, and the canvas page.
kind("landing", MODES, "/f/landing", [classic(1, text=FIRST_TEXT)] + next_ads(),
     pages=answers_click(1, {"redirect_url": "{base}/f/landing"}),
     trigger=["tap " + BANNER, "wait 4"],
     after=lambda mode: (["alert 0", "wait 1"] if mode in PAGE_FAILS else []) +
     ["tap " + BROWSER_DONE, "wait 2", "DUMP closed", "wait 60"],
     loads_faulted_ad=False, screen_at_rest=False, web=True)
kind("canvas", MODES, "/static/iphone/canvas.html",
     [classic(1, text=FIRST_TEXT, action="canvas")] + next_ads(),
     pages=answers_click(1, {"redirect_url": "{base}/landing/welcome"}),
     trigger=["tap " + BANNER, "wait 4"], after=["wait 60"], loads_faulted_ad=False, web=True)
# Suggestions of the search screen, which is then cancelled.
SEARCH_AD = {"text": "Search the answer archive", "6": "search", "8": "Answer Archive", "20": 1,
             "204": "/static/iphone/pictures/lens.png", "21": "Ask the archive",
             "suggestion_url": "{base}/f/suggest?ad=s", "jsonp_url": "{base}/click?ad=c1"}
kind("suggestions", MODES, "/f/suggest", [SEARCH_AD] + next_ads(),
     trigger=["tap " + BANNER, "wait 2", "type will", "wait 3"],
     after=["tap " + SEARCH_CANCEL, "wait 2", "DUMP cancelled", "wait 60"],
     loads_faulted_ad=False, screen_at_rest=False)
# The acquisition ping of a confirmed call (a 2.x system asks first).
kind("acquisition", MODES, "/f/acquisition",
     [classic(1, text=FIRST_TEXT, action="call")] + next_ads(),
     pages=answers_click(1, {"redirect_url": "tel:555-0142",
                             "acquisition_url": "{base}/f/acquisition?ad=c1"}),
     trigger=["tap " + BANNER, "wait 1", "alert 1", "wait 3"],
     after=["tap " + END_CALL, "wait 1", "wait 60"],
     args=["--system-version", "2.2.1"], loads_faulted_ad=False, screen_at_rest=False)
# The picture of a contact that is added.
CARD = {"name": "Fault Shop", "organization": "Fault Shop", "phonenums": {"work": "555-0100"},
        "image": "{base}/f/contact.png"}
kind("contact-picture", PICTURE_MODES, "/f/contact.png",
     [classic(1, text=FIRST_TEXT, action="contact")] + next_ads(),
     pages=answers_click(1, {"contact": CARD, "acquisition_url": "{base}/acquisition?ad=c1"}),
     trigger=["tap " + BANNER, "wait 1", "alert 1", "wait 3"], after=["wait 60"],
     args=["--system-version", "3.0"], loads_faulted_ad=False)
# The store link cleaner following an affiliate link.
kind("store-redirect", MODES, "/f/affiliate",
     [classic(1, text=FIRST_TEXT, action="app")] + next_ads(),
     pages=answers_click(1, {"redirect_url": "{base}/f/affiliate?app=x"}),
     trigger=["tap " + BANNER, "wait 3"], after=["wait 60"], loads_faulted_ad=False)


# ---- one case ----

def run_case(case):
    shutil.rmtree(case.work, ignore_errors=True)
    os.makedirs(case.work)
    kind_ = case.kind
    pages = dict(kind_["pages"])
    if case.mode != "none":
        pages[kind_["path"]] = fault_page(case.mode, kind_["fault"])
    # Clicks of the plain ads land on a page, and acquisitions are recorded.
    pages.setdefault("/click", {"redirect_url": "{base}/landing/welcome"})
    pages.setdefault("/acquisition", {"recorded": True})
    server = e2e.Server(SERVER, case.work, {"ads": kind_["ads"], "pages": pages})
    started = time.monotonic()
    try:
        def expand(line):
            if line == "screenshot PNG":
                return "screenshot " + case.app.path("drawn.png")
            if line.startswith("DUMP "):
                return case.dump(line.split(" ", 1)[1])
            return line
        lines = (["alert 1", "wait 2", case.dump("first")] +
                 [expand(l) for l in kind_["trigger"]] + [case.dump("idle")] +
                 [expand(l) for l in (kind_["after"](case.mode) if callable(kind_["after"])
                                      else kind_["after"])] +
                 [case.dump("next"), "inspect " + case.app.dump_path("report")])
        code, log, err, peak = case.run(lines, ["--ad-server", server.url] + kind_["args"])
        timed = server.timed()
    finally:
        server.stop()
    case.peak_kib = peak
    case.seconds = time.monotonic() - started

    expect(not e2e.sanitizer_reports(err), "no sanitizer report: %s" % err[-3000:])
    expect(code == 0, "zindle exited with %d: %s" % (code, err.strip()[-2000:]))
    faults = [(t, l) for t, l in timed
              if l.split(" ")[1:2] and l.split(" ")[1].startswith(kind_["path"])
              and l.endswith("(%s)" % case.mode)]
    if case.mode == "none":
        faults = [(t, l) for t, l in timed if " %s" % kind_["path"] in l][:1]
    if not faults and kind_["web"]:
        # The page is fetched by the web engine: no request at all means it does not run.
        raise e2e.Skip("the web engine cannot run here")
    expect(faults, "the server faulted %s: %r" % (kind_["path"], [short(l) for _, l in timed]))
    # From the fault to the app's next ad request: the script went on, so the app was back
    # at rest.
    later = [t for t, l in timed if t > faults[0][0] and l.startswith("GET /ad_source.php")
             and (t, l) not in faults]
    case.recovery = (later[0] - faults[0][0]) if later else None
    if case.mode in ("drip", "stall") and case.recovery is not None:
        # Ended by the short deadline given, not by some longer default time limit.
        expect(case.recovery < 15 * DEADLINE / 2,
               "the transfer deadline ended the fault: %.1f s" % case.recovery)

    first, idle, nxt = case.load("first"), case.load("idle"), case.load("next")
    report = case.load("report")
    expect(len(app_windows(idle)) >= 1, "the app's window is there")
    if kind_["screen_at_rest"]:
        expect(len(app_windows(idle)) == 1, "nothing is open over the app after the fault: %r"
               % [w["class"] for w in app_windows(idle)])
    ads = report["ads"]
    expect(all(a["outcome"] != "pending" for a in ads[1:]),
           "no ad but the newest is left loading: %r" % [(a["number"], a["outcome"]) for a in ads])
    for ad in ads:
        for d in ad["downloads"]:
            expect(d["result"] != "pending" or ad is ads[0],
                   "no download is left pending: %r" % d)
    if kind_["loads_faulted_ad"]:
        # The faulted ad came with a refresh: it fails once, quietly, where it must; the
        # first ad stays meanwhile.
        failed = [a for a in ads if a["outcome"] == "failed"]
        outcomes = [(a["number"], a["outcome"], a["reason"]) for a in ads]
        expect(len(failed) <= 1, "at most one ad failed: %r" % outcomes)
        if case.mode in kind_["fails"]:
            expect(len(failed) == 1, "the faulted ad failed once: %r" % outcomes)
        if failed:
            expect(FIRST_TEXT in banner_texts(idle),
                   "the first ad stays while the faulted one fails: %r" % banner_texts(idle))
    # The ad's own downloads of the faulted path: each ended once, none twice.
    faulted = [d for ad in ads for d in ad["downloads"] if kind_["path"] in d["url"]]
    expect(len(faulted) <= kind_["downloads"], "the faulted path was fetched %d times, at most "
           "%d: %r" % (len(faulted), kind_["downloads"], faulted))
    expect(NEXT_TEXT in banner_texts(nxt), "the next good ad shows: %r" % banner_texts(nxt))
    expect(len(app_windows(nxt)) == 1, "nothing is left open over the app: %r" %
           [w["class"] for w in app_windows(nxt)])
    if kind_["check"]:
        kind_["check"](case, log, timed, idle)
    if REPLAY:
        replay_case(case)


def replay_case(case):
    """The case's recording played back offline: the same log, the same screen."""
    done = subprocess.run([ZINDLE, "--replay", case.app.path("session.har")],
                          capture_output=True, text=True, encoding="utf-8", errors="replace",
                          timeout=240)
    verdict = [l for l in done.stdout.splitlines() if l.startswith("replay:")]
    case.verdict = verdict[-1] if verdict else "(no verdict)"
    expect(done.returncode == 0 and verdict[-1:] == ["replay: identical"],
           "the replay is identical: %r %s" % (verdict, done.stderr[-1000:]))


def check_click(case, log, timed, idle):
    # The inspector counts the ad's own reports, the server what reached it: a report is never
    # sent twice, not even after its connection died.
    posts = [d for ad in case.load("report")["ads"] for d in ad["downloads"]
             if d["method"] == "POST" and "/f/click" in d["url"]]
    expect(len(posts) == 2, "each of the two taps posts: %r" % posts)
    received = [short(l) for _, l in timed if l.startswith("POST /f/click")]
    expect(len(received) == 2, "the server got each report once: %r" % received)
    if case.mode in FAILING:
        expect(all(d["result"].startswith("failed") for d in posts),
               "each report failed once: %r" % [d["result"] for d in posts])


def check_suggestions(case, log, timed, idle):
    cancelled = case.load("cancelled")
    expect(len(app_windows(cancelled)) == 1, "the search screen is cancelled: %r" %
           [w["class"] for w in app_windows(cancelled)])


def check_acquisition(case, log, timed, idle):
    expect("calling 555-0142" in log, "the call is dialled: %r" % log)
    failed = [l for l in log if l == "Failed to record click-to-call acquisition."]
    if case.mode in FAILING:
        expect(len(failed) == 1, "the lost acquisition is logged once: %r" % log)
        expect(log.index("calling 555-0142") < log.index(failed[0]),
               "the call does not wait for the acquisition: %r" % log)
    else:
        expect(len(failed) <= 1, "logged at most once: %r" % log)


def check_contact(case, log, timed, idle):
    added = [l for l in log if l == "Added contact Fault Shop to the address book."]
    expect(added, "the contact is added without its picture: %r" % log)


def check_store(case, log, timed, idle):
    opened = [l for l in log if l.startswith("open URL")]
    expect(len(opened) == 1, "the store link opens once: %r" % opened)


def check_landing(case, log, timed, idle):
    shown = [v for v in views(idle, "AlertView")]
    if case.mode in PAGE_FAILS:
        expect(len(shown) == 1 and shown[0]["title"] == "Whoops",
               "the browser shows its alert: %r" % [(a["title"], a["message"]) for a in shown])
    closed = case.load("closed")
    expect(len(app_windows(closed)) == 1, "Done gives the screen back: %r" %
           [w["class"] for w in app_windows(closed)])


KINDS["click"]["check"] = check_click
KINDS["landing"]["check"] = check_landing
KINDS["suggestions"]["check"] = check_suggestions
KINDS["acquisition"]["check"] = check_acquisition
KINDS["contact-picture"]["check"] = check_contact
KINDS["store-redirect"]["check"] = check_store


def main():
    if KIND not in KINDS:
        print("no kind %r; the kinds: %s" % (KIND, ", ".join(KINDS)))
        return 1
    kind_ = KINDS[KIND]
    modes = [m for m in kind_["modes"] if not ONLY or m in ONLY]
    os.makedirs(WORK, exist_ok=True)
    cases = [Case(kind_, m) for m in modes]
    failures = []

    skipped = []

    def attempt(case):
        try:
            run_case(case)
            return None
        except e2e.Skip as skip:
            skipped.append("%s: %s" % (case.name, skip))
            return None
        except Failure as failure:
            return "%s: %s" % (case.name, failure)

    workers = int(os.environ.get("FAULT_MATRIX_JOBS", "3"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for case, problem in zip(cases, pool.map(attempt, cases)):
            recovery = getattr(case, "recovery", None)
            print("%-28s %s  %5.1f s  peak %6.1f MiB  fault to next ad request %s%s" % (
                case.name, "FAIL" if problem else "ok  ", getattr(case, "seconds", 0),
                getattr(case, "peak_kib", 0) / 1024,
                "%.2f s" % recovery if recovery is not None else "-",
                "  " + getattr(case, "verdict", "") if REPLAY else ""))
            if problem:
                failures.append(problem)
    # Pictures refused or decoded within bounds cost little memory beyond a plain run.
    plain = [c.peak_kib for c in cases if c.mode == "none" and hasattr(c, "peak_kib")]
    for case in cases:
        if plain and case.mode in ("bomb", "big") and hasattr(case, "peak_kib"):
            above = case.peak_kib - plain[0]
            print("%-28s peak %.1f MiB above the plain run" % (case.name, above / 1024))
            if case.mode in kind_["fails"] and above > MEMORY_ABOVE_PLAIN:
                failures.append("%s: %.1f MiB above the plain run" % (case.name, above / 1024))
    for problem in failures:
        print("FAIL " + problem)
    for reason in skipped:
        print("skip " + reason)
    if failures:
        return 1
    return e2e.SKIP if skipped and len(skipped) == len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
