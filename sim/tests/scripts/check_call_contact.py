#!/usr/bin/env python3
"""Runs the app headless against adnet-server and checks the call and contact click actions.

usage: check_call_contact.py ZINDLE ADNET_SERVER WORKDIR CASE

Each case serves one "call" or "contact" ad (--ads) whose clicks get the server's own click
answers, taps the banner on virtual time, answers the confirming alert, and checks the app's
log, its view-tree dumps, the address book (the `contacts` script command and
`zindle --contacts`) and the server's request log.
"""
import json
import os
import sqlite3
import subprocess
import sys

sys.dont_write_bytecode = True  # no compiled helper left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import expect, views  # noqa: E402
from e2e import BANNER  # noqa: E402

ZINDLE, SERVER, WORK, CASE = sys.argv[1:5]
APP = e2e.App(ZINDLE, WORK)
DATA = APP.data
path, dump, load = APP.path, APP.dump, APP.load
SHOP = "Zindle Test Shop"
ERASE = ("Address %s is already in the address book.  Erasing the old entry before adding "
         "the new one." % SHOP)
ADDED = "Added contact %s to the address book." % SHOP


class Server(e2e.Server):
    """adnet-server with given answers; its requests are looked up whatever their method."""

    def __init__(self, ads):
        super().__init__(SERVER, WORK, ads)

    def requests(self, prefix, method=None):
        return super().requests(prefix, method)


def run(server, lines, version):
    return APP.run(lines, ["--ad-server", server.url, "--system-version", version])


def ad(action, click):
    return {"text": "An ad that %ss" % action, "6": action, "204": "/static/iphone/ads/icon1.png",
            "jsonp_url": "{base}/click?ad=" + click}


def tap_banner(first_run=True):
    # The disclaimer goes for good (later runs no longer show it), the ad arrives, the banner
    # is tapped.
    return (["alert 1"] if first_run else []) + ["wait 2", "tap " + BANNER, "wait 1"]


def call_lines(tail):
    return tap_banner() + [dump("asked")] + tail


# ---- cases ----

def call_asks_then_calls():
    server = Server([ad("call", "text-call")])
    try:
        log = run(server, call_lines(["alert 1", "wait 1", dump("after")]), "2.2.1")
        alerts = views(load("asked"), "AdNetClickToCallAlert")
        expect(len(alerts) == 1, "a 2.x system asks first: %r" % alerts)
        expect(alerts[0]["title"] == "Call 555-0142?", "the alert names the number: %r" %
               alerts[0])
        expect(len(server.requests("/acquisition?ad=text-call")) == 1,
               "the acquisition is fetched once")
        expect("open URL tel:555-0142" in log and "calling 555-0142" in log,
               "the number is dialled: %r" % log)
        expect(not views(load("after"), "AdNetClickToCallAlert"), "the alert has gone")
        expect(not views(load("after"), "AlertView"), "the phone asks nothing more")
    finally:
        server.stop()


def call_asked_by_the_phone():
    # A 3.x system has no alert of the ad's own: the phone asks before it dials.
    server = Server([ad("call", "text-call")])
    try:
        log = run(server, call_lines(["alert 1", "wait 1", dump("after")]), "3.1")
        asked = load("asked")
        expect(not views(asked, "AdNetClickToCallAlert"),
               "a 3.x system has no alert of the ad's own")
        phone = views(asked, "AlertView")
        expect(len(phone) == 1 and phone[0]["title"] == "555-0142",
               "the phone asks to call the number: %r" % phone)
        expect(len(server.requests("/acquisition?ad=text-call")) == 1,
               "the acquisition is fetched once")
        expect("open URL tel:555-0142" in log, "the link is opened: %r" % log)
        expect(log.index("open URL tel:555-0142") < log.index("calling 555-0142"),
               "the number is dialled after the user's word: %r" % log)
        expect(not views(load("after"), "AlertView"), "the question has gone")
    finally:
        server.stop()


def call_declined_by_the_user():
    server = Server([ad("call", "text-call")])
    try:
        log = run(server, call_lines(["alert 0", "wait 1"]), "3.0")
        expect(views(load("asked"), "AlertView"), "the phone asked")
        expect("call cancelled 555-0142" in log, "the call was declined: %r" % log)
        expect(not any(l.startswith("calling") for l in log), "nothing is dialled: %r" % log)
    finally:
        server.stop()


def call_cancelled():
    server = Server([ad("call", "text-call")])
    try:
        log = run(server, call_lines(["alert 0", "wait 2"]), "2.0")
        expect(views(load("asked"), "AdNetClickToCallAlert"), "the alert was shown")
        expect(len(server.requests("/click?ad=text-call")) == 1, "the click was reported")
        expect(not server.requests("/acquisition"), "cancel fetches nothing")
        expect(not any("tel:" in l for l in log), "cancel dials nothing: %r" % log)
    finally:
        server.stop()


def call_refused():
    # A click answer whose "phone number" is a web page is never dialled.
    server = Server({"ads": [ad("call", "bad-call")],
                     "pages": {"/click?ad=bad-call": {
                         "redirect_url": "{base}/landing/welcome",
                         "acquisition_url": "{base}/acquisition?ad=text-call"}}})
    try:
        log = run(server, call_lines(["wait 1"]), "3.0")
        expect("Invalid phone number in click response." in log, "refused: %r" % log)
        expect(not any(l.startswith("open URL") for l in log), "nothing opens: %r" % log)
        expect(not server.requests("/acquisition"), "no acquisition for a refused call")
    finally:
        server.stop()


def add_contact(server, name, first_run=True):
    return run(server, tap_banner(first_run) + [dump(name + "-asked"), "alert 1", "wait 2",
                                                "contacts " + path(name + ".json")], "3.0")


def contact_added():
    server = Server([ad("contact", "text-contact")])
    try:
        log = add_contact(server, "first")
        alerts = views(load("first-asked"), "AdNetClickToContactsAlert")
        expect(len(alerts) == 1 and alerts[0]["title"] ==
               "Add %s to your Address Book?" % SHOP, "the alert asks: %r" % alerts)
        # Written without its picture, then again with it, replacing the first.
        expect([l for l in log if SHOP in l] == [ADDED, ERASE, ADDED],
               "the log lines of the two writes: %r" % log)
        expect(len(server.requests("/acquisition?ad=text-contact")) == 1,
               "the acquisition is fetched once")
        expect(len(server.requests("/static/iphone/pictures/diamond.png")) == 1,
               "the picture is fetched once")
        contacts = load("first")["contacts"]
        expect(len(contacts) == 1, "one entry: %r" % contacts)
        c = contacts[0]
        expect(c["kind"] == "organization" and c["organization"] == SHOP, "kind and name: %r" % c)
        expect(c["phones"] == [{"label": "work", "value": "555-0142"},
                               {"label": "fax", "value": "555-0143"}], "phones: %r" % c)
        expect(c["emails"] == [{"label": "work", "value": "shop@zindle.test"}], "e-mail: %r" % c)
        expect(c["links"] == [{"label": "home page", "value": server.url + "/landing/shop"}],
               "links: %r" % c)
        expect(c["addresses"] == [{"label": "work", "value": {
            "Street": "1 Answer Lane", "City": "Ballton", "State": "CA", "ZIP": "90000",
            "Country": "Testland"}}], "address: %r" % c)
        expect(c["note"] == "Fortune balls and answer books since 2009.", "note: %r" % c)
        expect(c["image"] and c["image"]["width"] == 38 and c["image"]["height"] == 38,
               "the picture is stored: %r" % c["image"])
        # The command-line view of the same book.
        printed = subprocess.run([ZINDLE, "--contacts", "--data-dir", DATA],
                                 capture_output=True, text=True, timeout=60)
        expect(printed.returncode == 0, "zindle --contacts: %s" % printed.stderr)
        expect(json.loads(printed.stdout) == load("first"),
               "--contacts prints the book: %r" % printed.stdout[:500])
    finally:
        server.stop()


def contact_replaced():
    other = {"organization": "Other Shop", "phonenums": {"main": "555-0199"}}
    first = Server({"ads": [ad("contact", "other")],
                    "pages": {"/click?ad=other": {
                        "contact": other, "acquisition_url": "{base}/acquisition?ad=other"}}})
    try:
        add_contact(first, "one")
    finally:
        first.stop()
    # Two runs add the test shop; the second replaces the first one's entry.
    server = Server([ad("contact", "text-contact")])
    try:
        add_contact(server, "two", first_run=False)
        log = add_contact(server, "three", first_run=False)
        expect([l for l in log if SHOP in l] == [ERASE, ADDED, ERASE, ADDED],
               "the older entry is replaced: %r" % log)
        contacts = load("three")["contacts"]
        names = sorted(c["organization"] for c in contacts)
        expect(names == ["Other Shop", SHOP], "one entry per organization: %r" % names)
        expect(len(server.requests("/acquisition?ad=text-contact")) == 2,
               "one acquisition per added card")
    finally:
        server.stop()


def contact_refused():
    server = Server({"ads": [ad("contact", "bad")],
                     "pages": {"/click?ad=bad": {
                         "contact": "Zindle Test Shop, 555-0142",
                         "acquisition_url": "{base}/acquisition?ad=bad"}}})
    try:
        log = run(server, tap_banner() + [dump("bad-asked"), "contacts " + path("bad.json")],
                  "3.0")
        expect("No contact information in click response." in log, "refused: %r" % log)
        expect(not views(load("bad-asked"), "AdNetClickToContactsAlert"), "no alert")
        expect(load("bad")["contacts"] == [], "nothing is written")
        expect(not server.requests("/acquisition"), "no acquisition")
    finally:
        server.stop()


def seed_old_book(organization, note, phone):
    """An address book stored before entries carried a writer's mark, with the user's entry."""
    folder = os.path.join(DATA, "Documents", "AddressBook")
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "AddressBook.sqlitedb"))
    db.executescript(
        "CREATE TABLE person (id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL,"
        " organization TEXT, note TEXT, image BLOB);"
        "CREATE TABLE multivalue (person INTEGER NOT NULL, property INTEGER NOT NULL,"
        " position INTEGER NOT NULL, kind INTEGER NOT NULL, label TEXT NOT NULL,"
        " value TEXT NOT NULL, PRIMARY KEY (person, property, position));")
    db.execute("INSERT INTO person (kind, organization, note) VALUES (1, ?, ?)",
               (organization, note))
    db.execute("INSERT INTO multivalue VALUES (1, 3, 0, 257, 'mine', ?)", (json.dumps(phone),))
    db.commit()
    db.close()


def contact_keeps_users_own():
    # The user's own entry of the shop (in a book of the old format) stays beside the ad's.
    seed_old_book(SHOP, "my shop, ask for Ann", "555-0100")
    server = Server([ad("contact", "text-contact")])
    try:
        log = add_contact(server, "kept")
        expect([l for l in log if SHOP in l] == [ADDED, ERASE, ADDED],
               "only the ad's own first write is replaced: %r" % log)
        log = add_contact(server, "again", first_run=False)
        expect([l for l in log if SHOP in l] == [ERASE, ADDED, ERASE, ADDED],
               "a second card replaces the first card only: %r" % log)
        contacts = load("again")["contacts"]
        expect(len(contacts) == 2, "the user's entry and the ad's: %r" % contacts)
        mine = contacts[0]
        expect(mine["note"] == "my shop, ask for Ann" and
               mine["phones"] == [{"label": "mine", "value": "555-0100"}],
               "the user's entry is unchanged: %r" % mine)
        expect(contacts[1]["phones"][0]["value"] == "555-0142", "the ad's card: %r" %
               contacts[1])
    finally:
        server.stop()


def contact_too_large():
    # A 200 KB card whose long list sits 500 deep: no alert, nothing written, a small book.
    nested = [0] * 98000
    for _ in range(500):
        nested = {"in": nested}
    card = {"organization": "Deep Shop", "addresses": {"work": nested}}
    server = Server({"ads": [ad("contact", "deep")],
                     "pages": {"/click?ad=deep": {
                         "contact": card, "acquisition_url": "{base}/acquisition?ad=deep"}}})
    try:
        log = run(server, tap_banner() + [dump("deep-asked"), "contacts " + path("deep.json")],
                  "3.0")
        expect("The contact information in click response is too large." in log,
               "refused: %r" % log)
        expect(not views(load("deep-asked"), "AdNetClickToContactsAlert"), "no alert")
        expect(load("deep")["contacts"] == [], "nothing is written")
        expect(not server.requests("/acquisition"), "no acquisition")
        book = os.path.join(DATA, "Documents", "AddressBook", "AddressBook.sqlitedb")
        expect(not os.path.exists(book) or os.path.getsize(book) < 64 * 1024,
               "the book stays small")
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(e2e.main(CASE, WORK, [call_asks_then_calls, call_asked_by_the_phone,
                                   call_declined_by_the_user, call_cancelled, call_refused,
                                   contact_added, contact_replaced, contact_refused,
                                   contact_keeps_users_own, contact_too_large]))
