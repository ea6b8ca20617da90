#!/usr/bin/env python3
"""Sessions as files: zindle --record, then --replay offline, and the verdict.

usage: check_replay.py ZINDLE ADNET_SERVER WORKDIR CASE [ARG]

Cases record a run headless on virtual time against adnet-server (its sample rotation, or
given answers), replay the file with the server still up, and check that the replay says
"replay: identical", sends nothing to the server, and catches what it must: a request with no
recorded answer, a recording cut short by a kill, a data folder over the bound, what redaction
leaves out, a landing page shown by the web engine. `fixtures` replays the sessions kept in sim/tests/sessions/ (no server);
`repeat N` replays one recording N times; `make DIR` writes the fixtures anew into DIR.
"""
import json
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, classic  # noqa: E402
from e2e import BANNER, LOCATION  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
ARG = sys.argv[5] if len(sys.argv) > 5 else None
APP = e2e.App(ZINDLE, WORK)
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(os.path.dirname(HERE), "sessions")



def record(server, lines, name="session.har", extra=(), check=True):
    """Runs the script recorded into WORK/NAME; answers (path, the finished process)."""
    path = APP.path(name)
    args = ["--record", path, "--location", LOCATION] + list(extra)
    if server is not None:
        args += ["--ad-server", server.url]
    done = APP.attempt(lines, args)
    if check:
        expect(done.returncode == 0, "the recorded run succeeds: %s" % done.stderr[-2000:])
    return path, done


def replay(path, timeout=120):
    done = subprocess.run([ZINDLE, "--replay", path], capture_output=True, text=True,
                          encoding="utf-8", errors="replace", timeout=timeout)
    return done


def expect_identical(path, what="the replay"):
    done = replay(path)
    lines = done.stdout.splitlines()
    expect(done.returncode == 0 and lines and lines[-1] == "replay: identical",
           "%s is identical: exit %d, %r %s" % (what, done.returncode,
                                                 [l for l in lines if l.startswith("replay:")],
                                                 done.stderr[-1500:]))
    return lines


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def sample_lines():
    """A first start with the sample rotation: the disclaimer, the first ad, a shake and its
    answer, a tap on the ball, two refreshes, an inspection."""
    return ["alert 1", "wait 2", "shake", "wait 4", "tap 245 140", "wait 5", "wait 60",
            "inspector show", "wait 1", "inspector hide", "wait 60", "dump " +
            APP.dump_path("end")]


def identical():
    server = e2e.Server(SERVER, WORK)
    try:
        path, recorded = record(server, sample_lines())
        before = len(server.log())
        lines = expect_identical(path)
        expect(len(server.log()) == before, "the replay sent nothing to the server: %r" %
               server.log()[before:])
    finally:
        server.stop()
    # The replay prints the app's log as the run did.
    app_lines = [l for l in recorded.stdout.splitlines()]
    expect(lines[:len(app_lines)] == app_lines, "the replay's log is the recorded one")
    har = load(path)["log"]
    expect(har["version"] == "1.2" and har["entries"], "a HAR 1.2 file with entries")
    for entry in har["entries"]:
        for key in ("startedDateTime", "time", "request", "response", "cache", "timings"):
            expect(key in entry, "each entry has %s: %r" % (key, entry.keys()))
    requests = [e["request"]["url"] for e in har["entries"]]
    expect(any("/ad_source.php" in u for u in requests), "the ad requests are in it")
    kinds = {e["type"] for e in har["_events"]}
    expect({"input", "step", "log", "http", "send", "end"} <= kinds, "every kind: %r" % kinds)


def repeat():
    count = int(ARG or 20)
    server = e2e.Server(SERVER, WORK)
    try:
        path, _ = record(server, sample_lines())
    finally:
        server.stop()
    verdicts = []
    started = time.time()
    for _ in range(count):
        done = replay(path)
        verdicts.append((done.returncode, done.stdout.splitlines()[-1:]))
    print("  %d replays in %.1f s: %r" % (count, time.time() - started, sorted(set(
        (c, tuple(v)) for c, v in verdicts))))
    expect(all(v == (0, ["replay: identical"]) for v in verdicts),
           "every replay is identical: %r" % verdicts)


def unmatched():
    ads = {"ads": [classic(1, text="First"), classic(2, text="Second")], "pages": {
        "/click": {"redirect_url": "{base}/landing/welcome"}}}
    server = e2e.Server(SERVER, WORK, ads)
    try:
        path, _ = record(server, ["alert 1", "wait 2", "wait 60", "wait 2"])
    finally:
        server.stop()
    # The second ad request's exchange taken out of the file.
    har = load(path)
    log = har["log"]
    asks = [i for i, e in enumerate(log["entries"]) if "/ad_source.php" in e["request"]["url"]]
    expect(len(asks) >= 2, "two ad requests were recorded: %d" % len(asks))
    gone = asks[1]
    hop = log["entries"][gone]["_zindle"]["hop"]
    events = []
    for event in log["_events"]:
        if event["type"] == "http":
            if event["entry"] == gone:
                continue
            if event["entry"] > gone:
                event["entry"] -= 1
        if event["type"] == "send" and event["hop"] == hop:
            continue
        events.append(event)
    log["_events"] = events
    del log["entries"][gone]
    cut = APP.path("cut.har")
    with open(cut, "w", encoding="utf-8") as f:
        json.dump(har, f)
    done = replay(cut)
    lines = [l for l in done.stdout.splitlines() if l.startswith("replay:")]
    expect(done.returncode == 1, "a missing answer fails the verdict: %r" % lines)
    expect(any(l.startswith("replay: no recorded answer for GET /ad_source.php?") for l in lines),
           "the missing answer is named: %r" % lines)
    expect(lines[-1].startswith("replay: differs"), "the verdict says so: %r" % lines)


def killed():
    """A recording killed at once (kill -9) replays up to its last whole event."""
    server = e2e.Server(SERVER, WORK)
    try:
        path = APP.path("killed.har")
        script = APP.path("slow.zs")
        with open(script, "w", encoding="utf-8") as f:
            f.write("alert 1\nwait 1\nshake\nwait 30\n")
        process = subprocess.Popen([ZINDLE, "--headless", "--data-dir", APP.data, "--script",
                                    script, "--record", path, "--ad-server", server.url],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(4)
        process.send_signal(signal.SIGKILL)
        process.wait()
    finally:
        server.stop()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    expect(text.count("\n") > 3, "the journal holds events: %r" % text[:300])
    # The last write torn in the middle of a line, as a kill during it would leave it.
    torn = APP.path("torn.har")
    with open(torn, "w", encoding="utf-8") as f:
        f.write(text[:text.rstrip("\n").rfind("\n") + 1].rstrip("\n")[:-7])
    for name in (path, torn):
        done = replay(name)
        lines = [l for l in done.stdout.splitlines() if l.startswith("replay:")]
        expect(done.returncode == 0 and lines[-1].startswith("replay: identical as far as"),
               "a cut recording replays as far as it goes: %s %r %s" % (name, lines,
                                                                        done.stderr[-800:]))


def too_big():
    os.makedirs(os.path.join(APP.data, "Documents"), exist_ok=True)
    with open(os.path.join(APP.data, "Documents", "big.bin"), "wb") as f:
        f.write(os.urandom(26 << 20))
    path, done = record(None, ["quit"], check=False)
    expect(done.returncode == 2 and "more than 25 MiB" in done.stderr,
           "a data folder over 25 MiB is refused: %d %r" % (done.returncode, done.stderr))
    expect(not os.path.exists(path) or os.path.getsize(path) == 0, "no recording was written")


def redaction():
    server = e2e.Server(SERVER, WORK)
    try:
        path, _ = record(server, ["alert 1", "wait 2", "wait 60"])
        raw, _ = record(server, ["wait 2"], name="raw.har", extra=["--record-raw"])
    finally:
        server.stop()
    with open(os.path.join(APP.data, "device_identifier"), encoding="utf-8") as f:
        identifier = f.read().strip()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for secret in (identifier, "52.520000", "13.405000"):
        expect(secret not in text, "%s is not in the redacted file" % secret)
    expect("0000000000000000000000000000000000000001" in text, "the placeholder is")
    entries = load(path)["log"]["entries"]
    isu = [h["value"] for e in entries for h in e["request"]["headers"]
           if h["name"].lower() == "x-adnet-isu"]
    expect(isu and set(isu) == {"0000000000000000000000000000000000000001"},
           "the identifier header holds the placeholder: %r" % isu)
    with open(raw, encoding="utf-8") as f:
        text = f.read()
    expect(identifier in text and "52.520000" in text, "a raw recording keeps them")
    expect_identical(path, "the redacted replay")
    expect_identical(raw, "the raw replay")


def web():
    """A landing page in the browser: the engine's loads go through the simulator's proxy, so
    the page and its pictures are in the file and come from it in the replay."""
    ads = {"ads": [classic(1, text="Open the page"), classic(2)], "pages": {
        "/click": {"redirect_url": "{base}/landing/welcome"}}}
    server = e2e.Server(SERVER, WORK, ads)
    try:
        path, _ = record(server, ["alert 1", "wait 2", "tap " + BANNER, "wait 4",
                                  APP.dump("page"), "tap 29 22", "wait 2", "wait 60"])
    finally:
        server.stop()
    if e2e.web_engine_failed(APP.load("page")):
        raise e2e.Skip("the web engine cannot run here")
    urls = [e["request"]["url"] for e in load(path)["log"]["entries"]]
    expect(any("/landing/welcome" in u for u in urls), "the landing page is in the file: %r" %
           urls)
    expect_identical(path, "the replay with a web page")


def fixtures():
    names = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".har"))
    expect(len(names) >= 3, "the fixtures are there: %r" % names)
    for name in names:
        expect_identical(os.path.join(FIXTURES, name), name)
        print("  %s: identical" % name)


def make():
    """Records the three fixtures into ARG (sim/tests/sessions when given nothing)."""
    out = ARG or FIXTURES
    os.makedirs(out, exist_ok=True)
    flex = {"6": "url", "8": "Flex", "jsonp_url": "{base}/click?ad=flex", "markup": {
        "v": [{"t": "bg", "f": [0, 0, 320, 48], "bc": [0.2, 0.3, 0.6, 1]},
              {"t": "l", "f": [50, 4, 260, 40], "text": "A flex ad, tapped"}]}}
    sessions = {
        "classic-click.har": ({"ads": [classic(1, text="Tap me", action="call"), classic(2)], "pages": {
            "/click": {"redirect_url": "tel:555-0142"}}},
            ["alert 1", "wait 2", "tap " + BANNER, "wait 2", "alert 1", "wait 2",
             "tap 240 255", "wait 60", "wait 2"], ["--system-version", "2.2.1"]),
        "picture-reset.har": ({"ads": [classic(1, text="First"),
                                       classic(2, text="Broken", **{"204": "/f/p.png"}),
                                       classic(3, text="Next")],
                               "pages": {"/f/p.png": {"fault": "reset"}}},
                              ["alert 1", "wait 2", "wait 60", "wait 3", "wait 60"],
                              ["--transfer-deadline", "2"]),
        "flex-shake.har": ({"ads": [flex, classic(2)]},
                           ["alert 1", "wait 2", "shake", "wait 4", "tap 240 296", "wait 3"], []),
    }
    for name, (ads, lines, extra) in sessions.items():
        APP.forget()
        server = e2e.Server(SERVER, WORK, ads)
        try:
            path, _ = record(server, lines, name=name, extra=extra)
        finally:
            server.stop()
        expect_identical(path, name)
        os.replace(path, os.path.join(out, name))
        print("  %s: %d bytes" % (name, os.path.getsize(os.path.join(out, name))))


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [identical, repeat, unmatched, killed, too_big, redaction,
                                   web, fixtures, make]))
