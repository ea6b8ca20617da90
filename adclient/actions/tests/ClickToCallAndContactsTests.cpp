/*
 * Exercises the ad client's click actions: the call confirmation alert, the URL opener's rules for
 * phone links, and contact cards written to the address book. The fixture runs a local HTTP server
 * whose handlers append acquisition pings and picture fetches to one mutex-guarded list. The
 * application's URL-open handler appends to that same list, so a test can assert whether a call
 * went out before or after the network was reached. Tests press alert buttons through Application,
 * then call settle() so queued downloads and pings finish. They then read the address book back
 * through entries() and notes().
 */
#include "adclient/actions/AdNetClickToCallAlert.h"
#include "adclient/actions/AdNetClickToContactsAlert.h"
#include "adclient/actions/AdNetContact.h"
#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/device/AddressBook.h"
#include "platform/device/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "testing/TestServer.h"
#include "json/JSONDeserializer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sqlite3.h>

namespace zindle {
namespace {

using test::TestServer;
using Lines = std::vector<std::string>;
using Property = AddressBookRecord::Property;

// The network's side (acquisition pings, a picture, a page that is no picture), the system's
// side (URLs opened), and the log.
class ClickActionsTest : public test::ServicesFixture {
protected:
    // The base fixture comes first; Application is then reset so no alert or open handler from an
    // earlier test is still present. Routes are registered before server.start(), and the open
    // handler only after it.
    void SetUp() override {
        ServicesFixture::SetUp();
        Application::shared()->reset();
        // A 6x4 solid PNG held as a std::string, so handlers can serve it and tests can compare it
        // byte for byte with a stored entry's imageData().
        auto bytes = Image::filled(6, 4, Color::rgba(0.9f, 0.1f, 0.1f))->pngData();
        png.assign(bytes.begin(), bytes.end());
        auto& s = server.server();
        // Every request is recorded before the status is chosen, so a failing acquisition still
        // shows up in hits; for example /acq?ad=call1 adds "acquisition call1".
        s.Get("/acq", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            hits.push_back("acquisition " + req.get_param_value("ad"));
            if (failAcquisition) {
                // The body stays "{}" even with status 500, so only the status tells the client
                // that recording failed.
                res.status = 500;
            }
            res.set_content("{}", "application/json");
        });
        s.Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            hits.push_back("picture");
            res.set_content(png, "image/png");
        });
        // The picture followed by filler up to the asked size: still an image that decodes.
        s.Get("/padded.png", [this](const httplib::Request& req, httplib::Response& res) {
            // resize pads the copy with NUL bytes up to the asked size, so the body length is
            // exactly "size". Unlike /pic.png, this route adds nothing to hits.
            std::string padded = png;
            padded.resize(std::stoul(req.get_param_value("size")), '\0');
            res.set_content(padded, "image/png");
        });
        // The download succeeds but yields HTML, so only decoding can reject it.
        s.Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>no picture here</html>", "text/html");
        });
        server.start();
        // The handler always returns true, reporting every open as successful.
        Application::shared()->setOpenURLHandler([this](const std::string& url) {
            // What the network had seen when the call went out.
            std::lock_guard lock(mutex);
            hits.push_back("open " + url);
            return true;
        });
    }
    // The system version is cleared because tests set it on the shared device and it would
    // otherwise leak into the next test.
    void TearDown() override {
        Application::shared()->reset();
        Device::currentDevice()->setSystemVersion("");
        ServicesFixture::TearDown();
    }

    // Returns a copy taken under the lock, so comparisons never race the server's handler threads.
    Lines seen() {
        std::lock_guard lock(mutex);
        return hits;
    }
    // One millisecond of main run loop; the tests expect a single call to let pending downloads,
    // acquisition pings and alert releases complete.
    void settle() { RunLoop::main().advanceBy(0.001); }
    // Null when nothing is on top or the top panel is not an AlertView, because
    // dynamic_pointer_cast yields null on a type mismatch.
    std::shared_ptr<AlertView> alertOnScreen() {
        return std::dynamic_pointer_cast<AlertView>(Application::shared()->topmostAlertPanel());
    }
    Value card(const std::string& json) {
        std::string text = json;
        // Replaces every "{base}" (6 characters) with the server's base URL, searching from the
        // start each time; "{base}/pic.png" becomes that URL followed by /pic.png.
        for (size_t at; (at = text.find("{base}")) != std::string::npos;) {
            text.replace(at, 6, server.url(""));
        }
        return JSONDeserializer::deserializer()->deserializeAsDictionary(text);
    }
    // Opens a fresh AddressBook on each call so it sees only what was saved. On failure the EXPECT
    // records it and an empty list is returned.
    static std::vector<std::shared_ptr<AddressBookRecord>> entries() {
        auto book = AddressBook::create();
        EXPECT_TRUE(book);
        return book ? book->allPeople() : std::vector<std::shared_ptr<AddressBookRecord>>{};
    }
    // An entry as the user (no origin) or the ad client (its mark) made it.
    static void store(const std::string& organization, AddressBookRecord::Kind kind,
                      const std::string& note, std::optional<std::string> origin = std::nullopt) {
        // Each call opens, adds and saves on its own, so entries appear in call order. ASSERT_TRUE
        // here leaves only this helper, not the calling test.
        auto book = AddressBook::create();
        auto record = AddressBookRecord::create();
        record->setKind(kind);
        record->setOrganization(organization);
        record->setNote(note);
        record->setOrigin(std::move(origin));
        book->addRecord(record);
        ASSERT_TRUE(book->save());
    }
    // One "organization: note" line per entry in book order, with "?" or "-" standing for a
    // missing value; for example "Shop: old".
    static std::vector<std::string> notes() {
        std::vector<std::string> list;
        for (const auto& record : entries()) {
            list.push_back(record->organization().value_or("?") + ": " +
                           record->note().value_or("-"));
        }
        return list;
    }

    // The served picture, compared later with stored image data.
    std::string png;
    std::mutex mutex;
    // Written by server threads and the open handler, read by tests; guarded by mutex.
    Lines hits;
    bool failAcquisition = false;
    // Captures the log for the whole test, while individual cases open their own narrower
    // Log::Capture.
    Log::Capture log;
    // Declared last so it is destroyed first, before the mutex and hits that its handlers use.
    TestServer server;
};

// A case with a title must produce an alert and log nothing; a case without one must produce no
// alert and log exactly its line. Percent-encoded input is accepted and shown verbatim in the
// title, but an encoded newline is refused.
TEST_F(ClickActionsTest, OnlyTelephoneURLsWithADialableNumberAreCalled) {
    struct Case {
        const char* url; // "" for none
        const char* title;
        const char* logged;
    } cases[] = {
        {"tel:555-0142", "Call 555-0142?", nullptr},
        {"tel://5551234", "Call 5551234?", nullptr},
        {"tel:+1(555)010-0200", "Call +1(555)010-0200?", nullptr},
        {"tel:*31#555.0142,1;2", "Call *31#555.0142,1;2?", nullptr},
        {"tel:%2B1%20555%200142", "Call %2B1%20555%200142?", nullptr},
        {"", nullptr, "No phone number in click response."},
        {"tel:", nullptr, "Empty phone number in click response."},
        {"tel://", nullptr, "Empty phone number in click response."},
        {"http://evil.example/5551234", nullptr, "Invalid phone number in click response."},
        {"sms:5551234", nullptr, "Invalid phone number in click response."},
        {"tel:555-CALL-NOW", nullptr, "Invalid phone number in click response."},
        {"tel:5551234%0AAdNet:%20Did%20receive%20ad", nullptr,
         "Invalid phone number in click response."},
        {"tel:--()", nullptr, "Invalid phone number in click response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Log::Capture lines;
        // An empty url string maps to nullopt, which exercises the "No phone number" path.
        const auto url = *c.url ? URL::parse(c.url) : std::nullopt;
        // Every non-empty case must parse, so any refusal comes from the alert and not from
        // URL::parse.
        ASSERT_TRUE(url || !*c.url);
        auto alert = AdNetClickToCallAlert::initWithPhoneNumber(url, "http://acq.example/");
        if (c.title) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), c.title);
            // Index 1 is "Call" and the cancel index holds "Cancel"; the acquisition URL is never
            // contacted because nothing is shown.
            EXPECT_EQ(alert->numberOfButtons(), 2);
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
            EXPECT_EQ(alert->buttonTitleAtIndex(1), "Call");
            EXPECT_TRUE(lines.lines().empty());
        } else {
            EXPECT_FALSE(alert);
            EXPECT_EQ(lines.lines(), Lines{c.logged});
        }
    }
}

TEST_F(ClickActionsTest, OldSystemsAskFirstThenCallAtOnceAndRecordTheAcquisition) {
    // Versions before 3 are expected to dial at once, so the ad's own alert must ask first.
    Device::currentDevice()->setSystemVersion("2.2.1");
    std::weak_ptr<AdNetClickToCallAlert> weak;
    {
        auto alert = AdNetClickToCallAlert::initWithPhoneNumber(URL::parse("tel:555-0142"),
                                                                server.url("/acq?ad=call1"));
        ASSERT_TRUE(alert);
        weak = alert;
        // The inner scope drops the only local reference right after showOrCall.
        alert->showOrCall();
    }
    // The creator let go: the alert on screen lives on its own.
    ASSERT_EQ(alertOnScreen(), weak.lock());
    settle();
    EXPECT_TRUE(seen().empty()) << "nothing happens before the user answers";
    // Button 1 is "Call".
    ASSERT_TRUE(Application::shared()->pressAlertButton(1));
    EXPECT_FALSE(alertOnScreen());
    // The dial is recorded synchronously on the press, before the acquisition request completes.
    EXPECT_EQ(seen(), Lines{"open tel:555-0142"}) << "the call does not wait for the acquisition";
    settle();
    EXPECT_EQ(seen(), (Lines{"open tel:555-0142", "acquisition call1"}));
    EXPECT_TRUE(weak.expired()) << "the alert ends once the acquisition is recorded";

    // Cancel: nothing is fetched and nothing is called.
    hits.clear();
    // Same flow with Cancel (button 0); the local reference is dropped before the press, so the
    // alert must release itself on cancel too.
    auto alert = AdNetClickToCallAlert::initWithPhoneNumber(URL::parse("tel:555-0142"),
                                                            server.url("/acq?ad=call2"));
    weak = alert;
    alert->showOrCall();
    alert.reset();
    ASSERT_TRUE(Application::shared()->pressAlertButton(0));
    settle();
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(weak.expired());
}

// From 3.0 on no alert is shown and the number is opened directly. A failing acquisition adds one
// log line but does not stop the call, and the "10.0" case has no acquisition URL at all.
TEST_F(ClickActionsTest, NewerSystemsCallWithoutTheirOwnAlert) {
    struct Case {
        const char* version;
        bool acquisition;
        bool failing;
        Lines expected;
        const char* logged;
    } cases[] = {
        {"3.0", true, false, {"open tel:555-0100", "acquisition c"}, nullptr},
        {"3.1.2",
         true,
         true,
         {"open tel:555-0100", "acquisition c"},
         "Failed to record click-to-call acquisition."},
        {"10.0", false, false, {"open tel:555-0100"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // "10.0" sorts before "2.2.1" as text yet must take the newer path, so the version has to
        // be compared numerically.
        Device::currentDevice()->setSystemVersion(c.version);
        failAcquisition = c.failing;
        hits.clear();
        Log::Capture lines;
        std::weak_ptr<AdNetClickToCallAlert> weak;
        {
            auto alert = AdNetClickToCallAlert::initWithPhoneNumber(
                URL::parse("tel:555-0100"),
                c.acquisition ? std::optional(server.url("/acq?ad=c")) : std::nullopt);
            weak = alert;
            alert->showOrCall();
        }
        EXPECT_FALSE(alertOnScreen());
        settle();
        EXPECT_EQ(seen(), c.expected);
        EXPECT_EQ(lines.lines(), c.logged ? Lines{c.logged} : Lines{});
        EXPECT_TRUE(weak.expired());
    }
}

// Links that reach the phone leave only for what the user did, and a call is confirmed first:
// by the ad's alert where the phone dials at once (2.x), by the phone itself later on.
TEST_F(ClickActionsTest, PhoneLinksLeaveOnlyForTheUserAndCallsAreConfirmed) {
    // openURL refuses tel: and sms: on every version and reports the scheme lowercased ("SMS:555"
    // logs "sms:"). openURLForUser asks through the ad's alert on 2.x and opens directly on 3.x. A
    // mailto: link opens even without the user.
    struct Case {
        const char* version;
        const char* url;
        bool byUser;
        const char* alertTitle; // the ad's question, or none
        Lines opened;
        Lines logged;
    } cases[] = {
        {"2.2.1",
         "tel:555-0142",
         false,
         nullptr,
         {},
         {"Refused a tel: link the user did not ask for."}},
        {"3.1",
         "tel:555-0142",
         false,
         nullptr,
         {},
         {"Refused a tel: link the user did not ask for."}},
        {"3.1", "SMS:555", false, nullptr, {}, {"Refused a sms: link the user did not ask for."}},
        {"2.2.1", "tel:555-0142", true, "Call 555-0142?", {}, {}},
        {"3.1", "tel:555-0142", true, nullptr, {"open tel:555-0142"}, {}},
        {"2.2.1", "sms:555", true, "Send a text to 555?", {}, {}},
        {"3.1", "sms:555?body=hi", true, nullptr, {"open sms:555?body=hi"}, {}},
        {"2.2.1",
         "sms:hello",
         true,
         nullptr,
         {},
         {"Refused a text message link without a number."}},
        {"2.2.1", "tel:call-me", true, nullptr, {}, {"Invalid phone number in click response."}},
        {"2.2.1", "mailto:a@example.com", false, nullptr, {"open mailto:a@example.com"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.url + (c.byUser ? " by the user" : ""));
        Device::currentDevice()->setSystemVersion(c.version);
        hits.clear();
        Log::Capture lines;
        if (c.byUser) {
            AdNetURLOpener::openURLForUser(c.url);
        } else {
            // Only the byUser flag differs between the two entry points here.
            AdNetURLOpener::openURL(c.url);
        }
        settle();
        auto alert = alertOnScreen();
        // An empty string stands for "no alert" on both sides of the comparison.
        EXPECT_EQ(alert ? alert->title() : "", c.alertTitle ? c.alertTitle : "");
        EXPECT_EQ(seen(), c.opened);
        EXPECT_EQ(lines.lines(), c.logged);
        if (alert) {
            // Pressing "Call" must then open exactly the link that was asked for, and nothing
            // else.
            ASSERT_TRUE(Application::shared()->pressAlertButton(1));
            settle();
            EXPECT_EQ(seen(), Lines{std::string("open ") + c.url}) << "dialled after \"Call\"";
        }
    }
}

// While one call confirmation is on screen, both openURLForUser and showOrCall refuse a second
// one. Each refusal logs one line.
TEST_F(ClickActionsTest, OneCallConfirmationAtATime) {
    Device::currentDevice()->setSystemVersion("2.2.1");
    ASSERT_TRUE(AdNetURLOpener::openURLForUser("tel:555-0001"));
    auto first = alertOnScreen();
    ASSERT_TRUE(first);
    Log::Capture lines;
    EXPECT_FALSE(AdNetURLOpener::openURLForUser("tel:555-0002"));
    auto call =
        AdNetClickToCallAlert::initWithPhoneNumber(URL::parse("tel:555-0003"), std::nullopt);
    ASSERT_TRUE(call);
    // showOrCall returns false instead of stacking a second alert.
    EXPECT_FALSE(call->showOrCall());
    EXPECT_EQ(lines.lines(), (Lines{"A call is already waiting for the user.",
                                    "A call is already waiting for the user."}));
    EXPECT_EQ(alertOnScreen(), first) << "no second question over the first";
    // pendingCall() exposes the alert that is waiting.
    EXPECT_EQ(AdNetClickToCallAlert::pendingCall(), first);

    // The test's reference is dropped first, so after Cancel nothing should still hold the alert
    // and pendingCall() must be empty.
    first.reset();
    ASSERT_TRUE(Application::shared()->pressAlertButton(0)); // "Cancel"
    EXPECT_FALSE(AdNetClickToCallAlert::pendingCall());
    // Once the first question is answered, a new call may ask again.
    EXPECT_TRUE(AdNetURLOpener::openURLForUser("tel:555-0004")) << "the next may ask";
    ASSERT_TRUE(alertOnScreen());
    EXPECT_EQ(alertOnScreen()->title(), "Call 555-0004?");
    ASSERT_TRUE(Application::shared()->pressAlertButton(0));
    settle();
    EXPECT_TRUE(seen().empty()) << "nothing was dialled";
}

// A card is refused unless "contact" is a dictionary whose organization is a non-empty string.
// Each refusal logs exactly one line.
TEST_F(ClickActionsTest, ContactCardsKeepOnlyValuesOfTheRightType) {
    struct Case {
        const char* json;
        const char* logged; // refused with this line, or taken
    } refused[] = {
        {R"({"contact": "Zindle Shop"})", "No contact information in click response."},
        {R"({"contact": ["Zindle Shop"]})", "No contact information in click response."},
        {R"({"contact": null})", "No contact information in click response."},
        {R"({})", "No contact information in click response."},
        {R"({"contact": {"phonenums": {"work": "555"}}})",
         "No organization name in the contact information in click response."},
        {R"({"contact": {"organization": 42}})",
         "No organization name in the contact information in click response."},
        {R"({"contact": {"organization": ""}})",
         "No organization name in the contact information in click response."},
    };
    for (const auto& c : refused) {
        Log::Capture lines;
        // For "{}", indexing yields a missing value, which must be refused like null. The empty
        // second argument means no acquisition URL.
        EXPECT_FALSE(AdNetClickToContactsAlert::initWithContact(card(c.json)["contact"], {}))
            << c.json;
        EXPECT_EQ(lines.lines(), Lines{c.logged}) << c.json;
    }

    // Values of the wrong type are dropped, not rejected. Phone numbers and links keep only string
    // values, addresses keep only dictionary values, and emails given as an array become none. A
    // note or image of the wrong type reads as absent.
    auto contact = AdNetContact::initWithDictionary(card(R"({
        "organization": "Shop", "note": ["not", "text"], "image": 7,
        "phonenums": {"work": "555-1", "bad": 2, "fax": "555-2", "list": ["555-3"]},
        "emails": ["a@b.example"],
        "addresses": {"work": {"City": "Ballton"}, "home": "1 Main Street"},
        "links": {"home page": "http://shop.example/", "none": null}})"));
    EXPECT_EQ(contact->organization(), "Shop");
    EXPECT_EQ(contact->phoneNumbers(), card(R"({"work": "555-1", "fax": "555-2"})"));
    EXPECT_TRUE(contact->emailAddresses().isNone());
    EXPECT_EQ(contact->addresses(), card(R"({"work": {"City": "Ballton"}})"));
    EXPECT_EQ(contact->links(), card(R"({"home page": "http://shop.example/"})"));
    EXPECT_FALSE(contact->note());
    EXPECT_FALSE(contact->imageLocation());

    // Stored with what it has, and read back the same way.
    ASSERT_TRUE(contact->addToAddressBook());
    auto back = AdNetContact::initWithAddressBookEntryForOrganization("Shop");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->phoneNumbers(), contact->phoneNumbers());
    EXPECT_EQ(back->addresses(), contact->addresses());
    EXPECT_EQ(back->links(), contact->links());
    EXPECT_TRUE(back->emailAddresses().isNone());
    // Lookup by organization is case-sensitive.
    EXPECT_FALSE(AdNetContact::initWithAddressBookEntryForOrganization("shop"));
}

// Adding the card removes only the ad client's earlier Organization entries with exactly the same
// name. It then appends the new entry last, fetches the picture, and pings the acquisition URL.
TEST_F(ClickActionsTest, AddingACardWritesEveryFieldThenItsPictureAndRecordsTheAcquisition) {
    // Entries already there: two of the organization the ad client wrote, one whose name
    // differs in case, a person who works there, and the user's own entry of the organization.
    const std::string mark = AdNetContact::kAddressBookOrigin;
    // Five entries; only "old 1" and "old 2" match on origin, kind and exact case.
    store("Zindle Shop", AddressBookRecord::Kind::Organization, "old 1", mark);
    store("zindle shop", AddressBookRecord::Kind::Organization, "other case", mark);
    store("Zindle Shop", AddressBookRecord::Kind::Person, "a person", mark);
    store("Zindle Shop", AddressBookRecord::Kind::Organization, "the user's", std::nullopt);
    store("Zindle Shop", AddressBookRecord::Kind::Organization, "old 2", mark);

    auto alert = AdNetClickToContactsAlert::initWithContact(card(R"({
        "organization": "Zindle Shop",
        "phonenums": {"work": "555-0142", "fax": "555-0143"},
        "emails": {"work": "shop@zindle.test"},
        "addresses": {"work": {"Street": "1 Answer Lane", "City": "Ballton"}},
        "links": {"home page": "{base}/landing/shop"},
        "note": "Since 2009.",
        "image": "{base}/pic.png"})"),
                                                            server.url("/acq?ad=card"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Add Zindle Shop to your Address Book?");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Add");
    std::weak_ptr<AdNetClickToContactsAlert> weak = alert;
    // The test's reference is dropped after show(), so the shown alert must keep itself alive
    // until its work ends.
    alert->show();
    alert.reset();
    // Button 1 is "Add".
    ASSERT_TRUE(Application::shared()->pressAlertButton(1));

    // Written at once without its picture, the ad client's two old entries gone, the user's
    // kept.
    EXPECT_EQ(notes(), (Lines{"zindle shop: other case", "Zindle Shop: a person",
                              "Zindle Shop: the user's", "Zindle Shop: Since 2009."}));
    // The picture is fetched asynchronously, so the entry written on the press has none yet.
    EXPECT_FALSE(entries().back()->hasImageData());
    settle();
    EXPECT_TRUE(weak.expired());
    auto hitsSeen = seen();
    // The picture fetch and the acquisition ping have no fixed order, so they are sorted before
    // comparing.
    std::sort(hitsSeen.begin(), hitsSeen.end());
    EXPECT_EQ(hitsSeen, (Lines{"acquisition card", "picture"}));

    auto all = entries();
    // Still four entries after the picture arrives, so storing the picture replaces the entry
    // instead of adding one.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2]->note(), "the user's");
    EXPECT_FALSE(all[2]->origin());
    const auto& entry = all.back();
    EXPECT_EQ(entry->origin(), AdNetContact::kAddressBookOrigin);
    EXPECT_EQ(entry->kind(), AddressBookRecord::Kind::Organization);
    EXPECT_EQ(entry->organization(), "Zindle Shop");
    EXPECT_EQ(entry->note(), "Since 2009.");
    EXPECT_EQ(entry->imageData(), png);
    const auto phones = entry->multiValue(Property::Phone);
    ASSERT_TRUE(phones);
    EXPECT_EQ(phones->kind(), AddressBookMultiValue::Kind::String);
    ASSERT_EQ(phones->count(), 2u);
    // Phone entries keep the card's order: "work" first, then the fax value "555-0143".
    EXPECT_EQ(phones->entryAt(0).label, "work");
    EXPECT_EQ(phones->entryAt(1).value.str(), "555-0143");
    EXPECT_EQ(entry->multiValue(Property::Email)->entryAt(0).value.str(), "shop@zindle.test");
    // Addresses are stored as dictionary values, the other fields as strings.
    EXPECT_EQ(entry->multiValue(Property::Address)->kind(),
              AddressBookMultiValue::Kind::Dictionary);
    EXPECT_EQ(entry->multiValue(Property::Address)->entryAt(0).value["City"].str(), "Ballton");
    // "{base}" was replaced, so the stored link is the server's absolute URL.
    EXPECT_EQ(entry->multiValue(Property::URL)->entryAt(0).value.str(),
              server.url("/landing/shop"));

    const std::string erase = "Address Zindle Shop is already in the address book.  Erasing the "
                              "old entry before adding the new one.";
    const std::string added = "Added contact Zindle Shop to the address book.";
    // Two erases for the two old entries, then "added". The trailing erase and "added" come from
    // rewriting the new entry once its picture arrives.
    EXPECT_EQ(log.lines(), (Lines{erase, erase, added, erase, added}));
}

TEST_F(ClickActionsTest, APictureThatIsNoImageOrNoneLeavesTheEntryWithoutOne) {
    // An HTML page, a 404, and text that is no URL each leave the entry without a picture.
    for (const char* image : {"{base}/page.png", "{base}/missing.png", "not a url at all"}) {
        SCOPED_TRACE(image);
        Log::Capture lines;
        auto contact = AdNetContact::initWithDictionary(
            card(std::string(R"({"organization": "Lens Co", "image": ")") + image + R"("})"));
        std::weak_ptr<AdNetContact> weak = contact;
        ASSERT_TRUE(contact->addToAddressBook());
        // Dropping the test's reference before settle() checks that the pending download keeps the
        // record alive only until it finishes.
        contact.reset();
        settle();
        EXPECT_TRUE(weak.expired()) << "the record lets go of itself after the download";
        auto all = entries();
        // One entry after every iteration, because each card replaces the previous iteration's
        // entry of the same organization.
        ASSERT_EQ(all.size(), 1u);
        EXPECT_FALSE(all[0]->hasImageData());
        // Any failure is logged before this line, so only the last line is checked.
        EXPECT_EQ(lines.lines().back(), "Added contact Lens Co to the address book.");
    }
}

TEST_F(ClickActionsTest, AFailedWriteKeepsTheOldEntryAndReportsNoAcquisition) {
    store("Zindle Shop", AddressBookRecord::Kind::Organization, "old",
          std::string(AdNetContact::kAddressBookOrigin));
    // A fault between the removal of the old entry and the writing of the new one.
    sqlite3* db = nullptr;
    // Opens the address book's database file directly to add a trigger that aborts every insert
    // into person.
    ASSERT_EQ(sqlite3_open(AddressBook::defaultPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON person "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto alert = AdNetClickToContactsAlert::initWithContact(
        card(R"({"organization": "Zindle Shop", "image": "{base}/pic.png"})"),
        server.url("/acq?ad=card"));
    // No null check: initWithContact is expected to accept this card.
    alert->show();
    ASSERT_TRUE(Application::shared()->pressAlertButton(1));
    settle();
    // The old entry survives, so its removal did not persist once the insert failed.
    EXPECT_EQ(notes(), Lines{"Zindle Shop: old"});
    EXPECT_TRUE(seen().empty()) << "no picture and no acquisition for a card not stored";
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // rfind(prefix, 0) == 0 checks that the line starts with the prefix, which ends in two spaces
    // before the database's message.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Error removing old contact Zindle Shop from the "
                                            "address book:  ",
                                            0),
              0u)
        << lines[lines.size() - 2];
    EXPECT_NE(lines[lines.size() - 2].find("disk full"), std::string::npos);
    EXPECT_EQ(lines.back(), "Could not add the contact to the address book.");

    // Cancel writes and fetches nothing.
    auto other = AdNetClickToContactsAlert::initWithContact(card(R"({"organization": "B"})"),
                                                            server.url("/acq?ad=b"));
    other->show();
    ASSERT_TRUE(Application::shared()->pressAlertButton(0));
    settle();
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_TRUE(seen().empty());
}

// The user's own entry of an organization stays whatever cards of that name the ad client adds;
// each new card replaces only the one the ad client wrote before.
TEST_F(ClickActionsTest, TheUsersOwnEntryIsNeverRemovedByACard) {
    {
        // An entry without an origin, as the user would make it, with its own phone number
        // labelled "Ann".
        auto book = AddressBook::create();
        auto mine = AddressBookRecord::create();
        mine->setKind(AddressBookRecord::Kind::Organization);
        mine->setOrganization("First Bank");
        mine->setNote("my account manager is Ann");
        AddressBookMultiValue phones(AddressBookMultiValue::Kind::String);
        phones.addValueAndLabel(Value::string("555-0100"), "Ann");
        mine->setMultiValue(Property::Phone, phones);
        book->addRecord(mine);
        ASSERT_TRUE(book->save());
    }
    const std::string erase = "Address First Bank is already in the address book.  Erasing the "
                              "old entry before adding the new one.";
    const std::string added = "Added contact First Bank to the address book.";
    // Two successive cards of the same organization; after each one the user's entry must be
    // unchanged and only one card entry may exist.
    for (const char* number : {"1-900-555-0199", "1-900-555-0142"}) {
        Log::Capture lines;
        auto alert = AdNetClickToContactsAlert::initWithContact(
            card(std::string(R"({"organization": "First Bank", "phonenums": {"main": ")") + number +
                 R"("}})"),
            std::nullopt);
        ASSERT_TRUE(alert);
        alert->show();
        ASSERT_TRUE(Application::shared()->pressAlertButton(1));
        settle();
        auto all = entries();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0]->note(), "my account manager is Ann");
        EXPECT_EQ(all[0]->multiValue(Property::Phone)->entryAt(0).value.str(), "555-0100");
        EXPECT_EQ(all[1]->multiValue(Property::Phone)->entryAt(0).value.str(), number);
        // The first card finds only the user's entry and removes nothing; the second replaces
        // the first card.
        EXPECT_EQ(lines.lines(),
                  std::string(number) == "1-900-555-0199" ? Lines{added} : (Lines{erase, added}));
    }
    // Removing the organization's card leaves the user's entry too.
    auto contact = AdNetContact::initWithDictionary(card(R"({"organization": "First Bank"})"));
    contact->removeFromAddressBook();
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->note(), "my account manager is Ann");
}

// A card is small or not offered at all: its values nest at most 32 deep and take at most
// 64 KiB as written; its picture is stored up to 1 MiB, a larger one leaves the entry
// without it.
TEST_F(ClickActionsTest, CardsAndTheirPicturesAreBounded) {
    // Wraps the street in as many {"in": ...} dictionaries as asked; nested(2) yields {"in":
    // {"in": "1 Main Street"}}.
    auto nested = [](int containers) {
        std::string json = "\"1 Main Street\"";
        for (int i = 0; i < containers; ++i) {
            json = R"({"in": )" + json + "}";
        }
        return json;
    };
    struct Case {
        std::string what;
        std::string contact; // the card's JSON after its organization
        bool offered;
    } cases[] = {
        {"address 32 deep", R"("addresses": {"work": )" + nested(32) + "}", true},
        {"address 33 deep", R"("addresses": {"work": )" + nested(33) + "}", false},
        {"note near the bound", R"("note": ")" + std::string(60000, 'n') + R"(")", true},
        {"note beyond the bound", R"("note": ")" + std::string(65600, 'n') + R"(")", false},
        {"phones beyond the bound",
         R"("phonenums": {"a": ")" + std::string(40000, '5') + R"(", "b": ")" +
             std::string(40000, '5') + R"("}, "note": "short")",
         false},
        {"a 200 KB deep card",
         R"("addresses": {"work": )" + nested(500) + R"(}, "note": ")" + std::string(200000, 'n') +
             R"(")",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Log::Capture lines;
        const Value dictionary = card(R"({"organization": "Big Co", )" + c.contact + "}");
        ASSERT_TRUE(dictionary.isDictionary());
        auto alert = AdNetClickToContactsAlert::initWithContact(dictionary, std::nullopt);
        EXPECT_EQ(bool(alert), c.offered);
        // isWithinBounds() must agree with whether the alert is created.
        EXPECT_EQ(AdNetContact::initWithDictionary(dictionary)->isWithinBounds(), c.offered);
        if (!c.offered) {
            EXPECT_EQ(lines.lines(),
                      Lines{"The contact information in click response is too large."});
            // Nor does the record write itself when asked directly.
            EXPECT_FALSE(AdNetContact::initWithDictionary(dictionary)->addToAddressBook());
        }
    }
    // No refused card, and no accepted one (no alert was shown), wrote anything.
    EXPECT_TRUE(entries().empty());

    // Exactly kMaxImageBytes is kept and one byte more is dropped.
    for (size_t size : {AdNetContact::kMaxImageBytes, AdNetContact::kMaxImageBytes + 1}) {
        SCOPED_TRACE(size);
        // Deleting the book file makes each iteration start from an empty address book, so one
        // entry remains after each.
        FileManager::removeItem(AddressBook::defaultPath());
        auto contact = AdNetContact::initWithDictionary(
            card(R"({"organization": "Lens Co", "image": "{base}/padded.png?size=)" +
                 std::to_string(size) + R"("})"));
        ASSERT_TRUE(contact->addToAddressBook());
        settle();
        auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->hasImageData(), size <= AdNetContact::kMaxImageBytes);
    }
}

} // namespace
} // namespace zindle
