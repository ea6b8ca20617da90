"""The pieces the simulator's end-to-end check scripts share.

A check script runs zindle headless on virtual time with scripts (App), often against
adnet-server started on a free port (Server), and checks the app's log, the view-tree dumps the
scripts wrote (load, views, one), screenshots (read_png) and the server's request log. Each
script names its cases and hands them to main(), which runs the one asked for in a fresh work
folder. Import it through the script's own folder:

    sys.dont_write_bytecode = True  # no compiled helper left in the source folder
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import e2e
"""
import json
import os
import shutil
import struct
import subprocess
import threading
import time
import zlib

SKIP = 77  # the exit code of a case that cannot run here

# Screen points of the app (480 x 320, landscape) the scripts tap.
BANNER_X, BANNER_Y = 80, 272  # the banner's place under the ball (320 x 48)
BANNER = "240 296"            # the middle of the banner
BALL = "245 140"
# The browser: Done at the left of its 44-point bar; a page starts under the bar.
BROWSER_DONE = "29 22"
BROWSER_TOP = 44
# The canvas panel lies at (80, 12.5), 320 x 295: its page's bar (36 high) has "Open" at its
# left and "Close" at its right.
CANVAS_OPEN = "120 30.5"
CANVAS_CLOSE = "360 30.5"
# The search screen: its bar (48 high) with Cancel at the right.
SEARCH_CANCEL = "445 24"
# The position the scripts hand to --location.
LOCATION = "52.520000,13.405000"

# What a sanitizer build writes on standard error when it finds a fault.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                     "WARNING: ThreadSanitizer")


class Failure(Exception):
    """A check that did not hold; its text says what was expected."""


class Skip(Exception):
    """The case cannot run on this machine (no display, no web engine)."""


def expect(condition, what):
    if not condition:
        raise Failure(what)


def sanitizer_reports(stderr):
    """The lines of a run's standard error in which a sanitizer reports a fault (anywhere in
    the line: an address sanitizer's report starts with its process id, "==42==ERROR: ...")."""
    return [l for l in stderr.splitlines() if any(m in l for m in SANITIZER_REPORTS)]


class Server:
    """adnet-server as a child process on a free port; its log lines are collected as they come,
    each with the (wall clock) time it arrived.

    `ads` (any JSON value) is written to the work folder and served with --ads; `extra` adds
    arguments of its own.
    """

    def __init__(self, binary, work, ads=None, extra=()):
        command = [binary, "--port", "0"] + list(extra)
        if ads is not None:
            path = os.path.join(work, "ads.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(ads, f)
            command += ["--ads", path]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, encoding="utf-8",
                                        errors="replace")
        first = self.process.stdout.readline().strip()
        if not first.startswith("listening on http://"):
            self.stop()
            raise Failure("adnet-server starts: %r" % first)
        self.url = first.split()[-1]
        self.lines = []
        self.times = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))
                self.times.append(time.time())

    def log(self):
        # The server writes its line after answering; give it a moment to land.
        time.sleep(0.3)
        with self.lock:
            return list(self.lines)

    def timed(self):
        """The log lines so far, each as (time it arrived, line)."""
        time.sleep(0.3)
        with self.lock:
            return list(zip(self.times, self.lines))

    def stamped(self, prefix):
        """The timed lines of the requests whose target starts with the prefix."""
        return [(t, l) for t, l in self.timed()
                if l.split(" ")[1:2] and l.split(" ")[1].startswith(prefix)]

    def requests(self, prefix, method="GET"):
        """The log lines of the requests whose target starts with the prefix; of any method
        when `method` is None."""
        if method is not None:
            return [l for l in self.log() if l.startswith(method + " " + prefix)]
        return [l for l in self.log() if l.split(" ")[1:2] and l.split(" ")[1].startswith(prefix)]

    def bodies(self, prefix):
        """The JSON bodies of the POST requests whose target starts with the prefix."""
        return [json.loads(l.split(" body: ", 1)[1].split(" ua=")[0])
                for l in self.requests(prefix, "POST")]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class App:
    """zindle run headless on virtual time, one script a run, in a work folder.

    The data folder (WORK/data) carries over between runs until forget(); the scripts' dumps
    are written to and read back from the work folder.
    """

    def __init__(self, binary, work):
        self.binary = binary
        self.work = work
        self.data = os.path.join(work, "data")

    def path(self, name):
        return os.path.join(self.work, name)

    def dump_path(self, name):
        return self.path(name + ".json")

    def dump(self, name):
        """The script line that dumps the view tree as NAME.json."""
        return "dump " + self.dump_path(name)

    def load(self, name):
        with open(self.dump_path(name), encoding="utf-8") as f:
            return json.load(f)

    def forget(self):
        """Removes the data folder: the next run is a first start."""
        shutil.rmtree(self.data, ignore_errors=True)

    def attempt(self, lines, args=(), timeout=240, script="run.zs"):
        """Runs one script with the given arguments; answers the finished process."""
        path = self.path(script)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        command = [self.binary, "--headless", "--virtual-time", "--data-dir", self.data,
                   "--script", path] + list(args)
        return subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                              errors="replace", timeout=timeout)

    def run(self, lines, args=(), timeout=240):
        """Runs one script, which must succeed; answers the app's log lines."""
        started = time.time()
        done = self.attempt(lines, args, timeout)
        print("  zindle ran %.1f s" % (time.time() - started))
        expect(done.returncode == 0,
               "zindle exited with %d: %s" % (done.returncode, done.stderr.strip()[-2000:]))
        return done.stdout.splitlines()


def views(tree, cls=None):
    """Every view of every window of a dump (or of one view), depth first; of one class if
    given."""
    roots = tree["windows"] if "windows" in tree else [tree]
    out = []
    stack = list(reversed(roots))
    while stack:
        v = stack.pop()
        if cls is None or v["class"] == cls:
            out.append(v)
        stack.extend(reversed(v["subviews"]))
    return out


def one(tree, cls):
    """The single view of the class in a dump (or below a view)."""
    found = views(tree, cls)
    expect(len(found) == 1, "one %s on screen: %d" % (cls, len(found)))
    return found[0]


def web_engine_failed(tree):
    """Whether the dump's web view was given a page but shows nothing of it and has stopped:
    the web engine does not run on this machine."""
    web = views(tree, "WebView")
    return bool(web and web[0]["url"] and not web[0]["title"] and not web[0]["loading"])


def start_lines(data):
    """The first run in a data folder dismisses the disclaimer for good; then the first ad
    arrives."""
    first = not os.path.exists(os.path.join(data, "Preferences"))
    return (["alert 1"] if first else []) + ["wait 2"]


def classic(i, text=None, action="url", title=None, pixels=True, **extra):
    """A classic text ad answer numbered i, with its click URL and (unless `pixels` is false)
    its pixels on the server; `extra` members are added or replace these."""
    ad = {
        "text": text or "Ad number %d: ask the ball, then ask us" % i,
        "6": action,
        "8": title or "Title %d" % i,
        "204": "/static/iphone/ads/icon1.png",
        "jsonp_url": "{base}/click?ad=c%d" % i,
    }
    if pixels:
        ad["cpm_url"] = "{base}/pixel/cpm?ad=c%d" % i
        ad["tracking_pixel"] = "{base}/pixel/track?ad=c%d" % i
    ad.update(extra)
    return ad


def landing_ad(action, title="A title", text="Tap for the landing page", **extra):
    """A classic ad without pixels whose click leads on (a landing page, the canvas panel,
    another app): the click answer comes from {base}/click?ad=c1 unless `jsonp_url` says."""
    return classic(1, text=text, action=action, title=title, pixels=False, **extra)


def read_png(path):
    """Answers (width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG, as the
    simulator writes them."""
    with open(path, "rb") as f:
        data = f.read()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is a PNG" % path)
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    expect(header is not None, "%s has a header" % path)
    width, height, depth, colour, _, _, interlace = header
    expect(depth == 8 and colour in (2, 6) and interlace == 0, "a plain 8-bit PNG: %s" % path)
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    expect(len(raw) >= height * (stride + 1), "%s holds all its rows" % path)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def main(case, work, cases, needs=None):
    """Runs the named case in a fresh work folder; answers the exit code: 0 when it passes,
    1 when it fails, SKIP when it cannot run here. `needs`, when given, is called first and
    raises Skip when the case cannot run."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    by_name = {f.__name__: f for f in cases}
    try:
        expect(case in by_name, "no case %r; the cases: %s" % (case, ", ".join(by_name)))
        if needs is not None:
            needs()
        by_name[case]()
    except Skip as skip:
        print("skip %s: %s" % (case, skip))
        return SKIP
    except Failure as failure:
        print("FAIL %s: %s" % (case, failure))
        return 1
    print("ok %s" % case)
    return 0
