/*
 * Tests the shared localizer singleton against a local HTTP server. Each test sets the
 * AppleLanguages default and restarts the localizer through resetForTesting. It then asks the
 * localizer to download the preferred language's strings table and runs the main run loop until no
 * downloads remain. Finally it checks the cache file under the documents folder and the server's
 * request log. The fixture serves a fixed German table for "de" and "x y", a 404 for "en", and a
 * status and body the test chooses for "zz"; a table is read only when the localizer starts, so
 * checks of a downloaded translation come after restart().
 */
#include "adclient/core/AdNetConfiguration.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

using namespace zindle;

namespace {

// Holds a plain entry, one with a %@ placeholder on both sides, and one with an empty value, which
// a lookup reads back as its key.
constexpr const char* kGermanTable = "/* German */\n"
                                     "\"Cancel\" = \"Abbrechen\";\n"
                                     "\"Call %@?\" = \"%@ anrufen?\";\n"
                                     "\"Ok\" = \"\";\n";

class AdNetLocalizerTest : public zindle::test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // The server answers on its own thread while the test changes the answer through answerZZ,
        // so status and body are read under answerMutex.
        server.server().Get("/static/iphone/i18n/20090617/zz.strings",
                            [this](const httplib::Request&, httplib::Response& response) {
                                std::lock_guard lock(answerMutex);
                                response.status = answerStatus;
                                response.set_content(answerBody, "text/plain");
                            });
        // matches[1] is the captured language. "en" answers 404 so tests reach the not-found
        // marker; "de" and "x y" both get the German table, and "x y" is the request that
        // LanguageIsPercentEscapedInTheURL sends as x%20y.
        server.server().Get(R"(/static/iphone/i18n/20090617/(de|en|x y)\.strings)",
                            [](const httplib::Request& request, httplib::Response& response) {
                                if (request.matches[1] == "en") {
                                    response.status = 404;
                                    response.set_content("no such table", "text/plain");
                                } else {
                                    response.set_content(kGermanTable, "text/plain");
                                }
                            });
        server.start();
        // Sets the base that download URLs are built on. OtherFailuresLeaveNoTrace changes it
        // mid-run, and the next download follows the new value.
        AdNetConfiguration::setStaticContentBaseURL(server.url("/"));
    }
    void forgetServices() override {
        // Drops the singleton before the base teardown so no instance or loaded table carries into
        // the next test.
        AdNetLocalizer::resetForTesting();
        ServicesFixture::forgetServices();
    }
    // The settings of a run, and a fresh start of the localizer with them.
    std::shared_ptr<AdNetLocalizer> startWithLanguages(const Value& languages) {
        // Resets first and then writes the setting, so the instance that sharedLocalizer builds
        // next starts from the new languages and whatever table is cached for them.
        AdNetLocalizer::resetForTesting();
        auto defaults = UserDefaults::standard();
        defaults->setObject(languages, "AppleLanguages");
        return AdNetLocalizer::sharedLocalizer();
    }
    std::shared_ptr<AdNetLocalizer> restart() {
        // Keeps the settings and the cache files and only rebuilds the instance, which acts like
        // the next launch reading the cache.
        AdNetLocalizer::resetForTesting();
        return AdNetLocalizer::sharedLocalizer();
    }
    void settle(const std::shared_ptr<AdNetLocalizer>& localizer) {
        // Runs the main loop for up to 10 seconds until activeDownloadCount is zero. ASSERT_TRUE
        // in a void helper returns only from this helper, but it still marks the test as failed.
        ASSERT_TRUE(
            RunLoop::main().runUntil([&] { return localizer->activeDownloadCount() == 0; }, 10));
    }
    std::string stringsFile(const std::string& language) const {
        // The cached table's path for a language inside the fixture's documents folder.
        return inDocuments("adnet/localization_cache/20090617/" + language + ".strings");
    }
    size_t requestsFor(const std::string& language) const {
        size_t n = 0;
        for (const auto& seen : server.seen()) {
            // Each exact path match adds 1 through the bool. The compared path holds the language
            // unescaped, so "x y" counts the x%20y request.
            n += seen.path == "/static/iphone/i18n/20090617/" + language + ".strings";
        }
        return n;
    }

    // The server notes a request just after answering it: waits for the count to come in.
    void expectRequests(const std::string& language, size_t expected) {
        // The wait result is ignored because the EXPECT_EQ below reports both a timeout and an
        // overshoot. For example, expecting 1 when 2 arrived returns at once and fails the
        // equality.
        RunLoop::main().runUntil([&] { return requestsFor(language) >= expected; }, 2);
        EXPECT_EQ(requestsFor(language), expected);
    }
    // What the server answers for the language "zz".
    void answerZZ(int status, std::string body) {
        std::lock_guard lock(answerMutex);
        answerStatus = status;
        answerBody = std::move(body);
    }

    zindle::test::TestServer server;
    std::mutex answerMutex;
    int answerStatus = 200;
    std::string answerBody;
};

// Builds an array of string Values, the shape AppleLanguages takes here; {"de", "fr"} gives a
// two-element array.
Value languages(std::initializer_list<const char*> codes) {
    std::vector<Value> items;
    for (const char* code : codes) {
        items.push_back(Value::string(code));
    }
    return Value::array(items);
}

} // namespace

TEST_F(AdNetLocalizerTest, OneInstanceAndASecondAllocationYieldsNothing) {
    auto shared = AdNetLocalizer::sharedLocalizer();
    // Once the shared instance exists, another alloc returns null and sharedLocalizer keeps
    // handing out the same pointer.
    EXPECT_EQ(AdNetLocalizer::alloc(), nullptr);
    EXPECT_EQ(AdNetLocalizer::sharedLocalizer(), shared);
}

TEST_F(AdNetLocalizerTest, PreferredLanguageAndLocaleFromSettings) {
    struct Case {
        Value languages;
        const char* expected;
    };
    // Only an array whose first element is a string counts, and only that first element is used.
    // {7, "de"} falls back to "en" even though "de" follows, and a bare string "fr" falls back as
    // well.
    const Case cases[] = {
        {Value(), "en"},
        {Value::array({}), "en"},
        {languages({"de", "fr"}), "de"},
        {Value::array({Value::integer(7), Value::string("de")}), "en"},
        {Value::string("fr"), "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.description());
        startWithLanguages(c.languages);
        EXPECT_EQ(AdNetLocalizer::preferredLanguage(), c.expected);
    }

    auto localizer = AdNetLocalizer::sharedLocalizer();
    auto defaults = UserDefaults::standard();
    // currentLocale is read anew on each call; an absent or non-string AppleLocale, such as the
    // integer 44, gives an empty result.
    EXPECT_FALSE(localizer->currentLocale());
    defaults->setString("en_GB", "AppleLocale");
    EXPECT_EQ(localizer->currentLocale(), "en_GB");
    defaults->setInteger(44, "AppleLocale");
    EXPECT_FALSE(localizer->currentLocale());
}

TEST_F(AdNetLocalizerTest, DownloadsTheTableOnceAndTranslatesFromTheNextStart) {
    auto localizer = startWithLanguages(languages({"de"}));
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel"); // nothing there yet

    localizer->downloadResourcesIfNecessary();
    // Each call starts its own download, so two calls make two requests to the server for the same
    // table.
    localizer->downloadResourcesIfNecessary(); // no check for one already under way
    EXPECT_EQ(localizer->activeDownloadCount(), 2u);
    settle(localizer);
    EXPECT_EQ(requestsFor("de"), 2u);
    EXPECT_EQ(FileManager::readFile(stringsFile("de"), 1 << 20), kGermanTable);

    // The table read before the download stays for this run.
    EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");

    localizer = restart();
    localizer->downloadResourcesIfNecessary();
    // A table already in the cache means no download starts and the request count stays at 2.
    EXPECT_EQ(localizer->activeDownloadCount(), 0u);
    EXPECT_EQ(requestsFor("de"), 2u);
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case lookups[] = {
        {"Cancel", "Abbrechen"},
        {"Call %@?", "%@ anrufen?"},
        {"Ok", "Ok"},                     // an empty translation reads as the key
        {"Ads by AdNet", "Ads by AdNet"}, // not in the table
        {"", ""},
    };
    for (const auto& c : lookups) {
        EXPECT_EQ(localizer->localizedStringForKey(c.key), c.expected);
    }
}

// A 404 for "en" stores an empty file as a "no table" marker. Two later restarts read it as an
// empty table and send no further request.
TEST_F(AdNetLocalizerTest, NotFoundLeavesAnEmptyMarkerAndNoFurtherDownload) {
    auto localizer = startWithLanguages(Value::array({})); // no language: English
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    EXPECT_EQ(requestsFor("en"), 1u);
    EXPECT_EQ(FileManager::readFile(stringsFile("en"), 100), "");

    for (int run = 0; run < 2; ++run) {
        localizer = restart();
        localizer->downloadResourcesIfNecessary();
        settle(localizer);
        EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
    }
    EXPECT_EQ(requestsFor("en"), 1u);
}

TEST_F(AdNetLocalizerTest, OtherFailuresLeaveNoTraceAndTheNextRequestTriesAgain) {
    zindle::test::TestServer gone;
    gone.start();
    // Starting and then stopping a server yields a URL on which connections fail, which is a
    // transport failure and not an HTTP status.
    const std::string deadURL = gone.url("/");
    gone.stop();
    AdNetConfiguration::setStaticContentBaseURL(deadURL);

    auto localizer = startWithLanguages(languages({"de"}));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    // A failed connection leaves no file, so no marker blocks the retry below on the same
    // instance.
    EXPECT_FALSE(FileManager::fileExists(stringsFile("de")));

    AdNetConfiguration::setStaticContentBaseURL(server.url(""));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    EXPECT_EQ(FileManager::readFile(stringsFile("de"), 1 << 20), kGermanTable);
}

// Only a body that reads as a strings table is stored; only 404 and 410 leave the "no table"
// marker; anything else keeps what was there and the next request asks again.
TEST_F(AdNetLocalizerTest, OnlyATableIsKeptAndOnlyNotFoundOrGoneMarksTheLanguage) {
    // A one-entry table that counts as valid. The cases below vary status and body and record
    // whether a file remains and whether a second download asks again.
    const std::string table = "\"Cancel\" = \"Annuler\";\n";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> before; // the file's contents before the download
        std::optional<std::string> after;  // none: no file afterwards
        bool asksAgain;
    };
    const Case cases[] = {
        {"a table", 200, table, std::nullopt, table, false},
        {"a login page", 200, "<html><form>Log in</form></html>", std::nullopt, std::nullopt, true},
        {"no content", 204, "", std::nullopt, std::nullopt, true},
        {"a table cut short", 200, "\"Cancel\" = \"Ann", std::nullopt, std::nullopt, true},
        {"a table of no strings", 200, "\"Cancel\" = <0a0b>;", std::nullopt, std::nullopt, true},
        {"not found", 404, "none", std::nullopt, "", false},
        {"gone", 410, "none", std::nullopt, "", false},
        {"a passing server error", 503, "busy", std::nullopt, std::nullopt, true},
        {"forbidden", 403, "no", std::nullopt, std::nullopt, true},
        {"a server error over an old marker", 500, "busy", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file so each case starts with only its own "before" state.
        FileManager::removeItem(stringsFile("zz"));
        if (c.before) {
            ASSERT_TRUE(FileManager::writeFile(stringsFile("zz"), *c.before));
            // A marker older than a day no longer holds.
            FileManager::setModificationDate(stringsFile("zz"),
                                             Date(Date::now().timeIntervalSince1970() - 90000));
        }
        answerZZ(c.status, c.body);
        auto localizer = startWithLanguages(languages({"zz"}));
        // The server log builds up across cases, so expected counts are taken relative to this
        // value.
        const size_t before = requestsFor("zz");
        localizer->downloadResourcesIfNecessary();
        settle(localizer);
        expectRequests("zz", before + 1);
        EXPECT_EQ(FileManager::readFile(stringsFile("zz"), 1 << 20), c.after);
        // A second download shows whether the stored table or marker stops another request.
        localizer->downloadResourcesIfNecessary();
        settle(localizer);
        expectRequests("zz", before + (c.asksAgain ? 2 : 1));
    }
}

TEST_F(AdNetLocalizerTest, TheNoTableMarkerExpiresAfterADay) {
    answerZZ(404, "none");
    auto localizer = startWithLanguages(languages({"zz"}));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    ASSERT_EQ(FileManager::readFile(stringsFile("zz"), 100), "");
    const double now = Date::now().timeIntervalSince1970();
    // 86000 seconds is just under a day, so the marker still holds and no second request is sent.
    // 86500 seconds, below, is past a day and brings a new request.
    FileManager::setModificationDate(stringsFile("zz"), Date(now - 86000));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    expectRequests("zz", 1); // 23.9 hours old: still no table

    answerZZ(200, "\"Cancel\" = \"Annuler\";");
    FileManager::setModificationDate(stringsFile("zz"), Date(now - 86500));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    expectRequests("zz", 2); // a day old: asked again
    // A fresh instance reads the 200 table that replaced the marker.
    EXPECT_EQ(restart()->localizedStringForKey("Cancel"), "Annuler");
}

TEST_F(AdNetLocalizerTest, AFullDiskKeepsTheOldTableSaysWhyAndTriesAgain) {
    answerZZ(200, "\"Cancel\" = \"Annuler\";");
    auto localizer = startWithLanguages(languages({"zz"}));
    // Writes fail with ENOSPC, and the expected log line carries the system's message for that
    // code after the path.
    FileManager::setWriteFailureForTesting(ENOSPC);
    {
        Log::Capture log;
        localizer->downloadResourcesIfNecessary();
        settle(localizer);
        // (A run's first download also writes the device's identifier, which fails too.)
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Could not write the strings table " + stringsFile("zz") +
                                ": No space left on device"),
                  lines.end());
    }
    FileManager::setWriteFailureForTesting(0);
    // The failed write leaves no file, neither a partial table nor a marker.
    EXPECT_FALSE(FileManager::fileExists(stringsFile("zz")));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    // The second download is the second request for "zz", and this time the write succeeds.
    expectRequests("zz", 2); // the next request tries again, and the table lands
    EXPECT_EQ(restart()->localizedStringForKey("Cancel"), "Annuler");
}

TEST_F(AdNetLocalizerTest, LanguageIsPercentEscapedInTheURL) {
    auto localizer = startWithLanguages(languages({"x y"}));
    // The space in the language is escaped as %20 in the URL.
    EXPECT_EQ(AdNetLocalizer::stringsURLForLanguage("x y"),
              server.url("/static/iphone/i18n/20090617/x%20y.strings"));
    localizer->downloadResourcesIfNecessary();
    settle(localizer);
    EXPECT_EQ(requestsFor("x y"), 1u);
    EXPECT_TRUE(FileManager::fileExists(stringsFile("x y")));
}

TEST_F(AdNetLocalizerTest, UnparsableTableReadsAsEmpty) {
    ASSERT_TRUE(FileManager::createDirectory(inDocuments("adnet/localization_cache/20090617")));
    // These are a truncated entry, an HTML page, a missing value, a lone key and 300 quote
    // characters. Each one is read back as an empty dictionary, so lookups return the key.
    const std::string bodies[] = {"\"Cancel\" = ", "<html>502 Bad Gateway</html>", "\"Cancel\" = ;",
                                  "\"Cancel\"", std::string(300, '"')};
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        ASSERT_TRUE(FileManager::writeFile(stringsFile("de"), body));
        auto localizer = startWithLanguages(languages({"de"}));
        EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
        EXPECT_EQ(localizer->strings(), Value::dictionary({}));
    }
}

TEST_F(AdNetLocalizerTest, HostileLanguagesNeverReachTheFileSystemOrTheServer) {
    // Files a hostile language could reach from the cache folder.
    ASSERT_TRUE(FileManager::createDirectory(inDocuments("adnet")));
    // Writes a table outside the cache folder; a translated "Cancel" would show if any language
    // below resolved to a path reaching it.
    ASSERT_TRUE(
        FileManager::writeFile(inDocuments("adnet/evil.strings"), "\"Cancel\" = \"pwned\";"));
    const std::vector<std::string> before = allFiles();
    const std::string hostile[] = {"",
                                   "..",
                                   "../evil",
                                   "../../../evil",
                                   "a/b",
                                   "/tmp/x",
                                   ".",
                                   "de/..",
                                   std::string("de\0/../evil", 11)};
    for (const auto& language : hostile) {
        SCOPED_TRACE(language);
        auto localizer = startWithLanguages(Value::array({Value::string(language)}));
        // preferredLanguage passes the value through unchanged, but stringsPathForLanguage gives
        // no path, so no download or file access follows.
        EXPECT_EQ(AdNetLocalizer::preferredLanguage(), language);
        EXPECT_FALSE(AdNetLocalizer::stringsPathForLanguage(language));
        localizer->downloadResourcesIfNecessary();
        EXPECT_EQ(localizer->activeDownloadCount(), 0u);
        EXPECT_EQ(localizer->localizedStringForKey("Cancel"), "Cancel");
    }
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(allFiles(), before);

    // A language that cannot be written in a URL is not asked for either.
    auto localizer = startWithLanguages(languages({"fr\xc3\xa9"}));
    localizer->downloadResourcesIfNecessary();
    EXPECT_EQ(localizer->activeDownloadCount(), 0u);
    EXPECT_TRUE(server.seen().empty());
}
