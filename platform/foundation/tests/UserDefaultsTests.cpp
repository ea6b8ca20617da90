#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/tests/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zindle;

TEST(UserDefaults, TypedReadsAbsentKeysAndRemoval) {
    TemporaryDirectory tmp;
    auto d = UserDefaults::withFile(tmp / "defaults.plist");
    EXPECT_FALSE(d->boolForKey("dontShowReminder"));
    EXPECT_EQ(d->integerForKey("message_type"), 0);
    EXPECT_EQ(d->stringForKey("AppleLocale"), std::nullopt);
    EXPECT_TRUE(d->arrayForKey("AppleLanguages").isNone());
    EXPECT_TRUE(d->objectForKey("x").isNone());

    d->setBool(true, "dontShowReminder");
    d->setInteger(2, "message_type");
    d->setString("en_US", "AppleLocale");
    d->setObject(Value::array({Value::string("fr"), Value::string("en")}), "AppleLanguages");
    d->setObject(Value::dictionary({{"k", Value::integer(1)}}), "dict");
    d->setDouble(2.75, "ratio");
    EXPECT_TRUE(d->boolForKey("dontShowReminder"));
    EXPECT_EQ(d->integerForKey("message_type"), 2);
    EXPECT_EQ(d->integerForKey("ratio"), 2);
    EXPECT_EQ(d->doubleForKey("ratio"), 2.75);
    EXPECT_EQ(d->stringForKey("AppleLocale"), "en_US");
    EXPECT_EQ(d->arrayForKey("AppleLanguages")[0].str(), "fr");
    EXPECT_EQ(d->dictionaryForKey("dict")["k"].intValue(), 1);

    // Typed getters refuse values of another type.
    EXPECT_EQ(d->stringForKey("message_type"), std::nullopt);
    EXPECT_TRUE(d->arrayForKey("AppleLocale").isNone());
    EXPECT_TRUE(d->dictionaryForKey("AppleLanguages").isNone());
    EXPECT_FALSE(d->boolForKey("AppleLanguages"));
    EXPECT_EQ(d->integerForKey("dict"), 0);

    d->setInteger(5, "message_type"); // replacing keeps one entry, in place
    EXPECT_EQ(d->dictionaryRepresentation().keys()[1], "message_type");
    d->removeObjectForKey("message_type");
    d->setObject(Value(), "AppleLocale"); // none removes
    EXPECT_EQ(d->integerForKey("message_type"), 0);
    EXPECT_FALSE(d->objectForKey("AppleLocale"));
    EXPECT_EQ(d->dictionaryRepresentation().size(), 4u);
}

TEST(UserDefaults, ValuesSurviveARestartWithTheirTypes) {
    TemporaryDirectory tmp;
    std::string path = tmp / "Preferences/defaults.plist";
    {
        auto d = UserDefaults::withFile(path);
        d->setBool(true, "flag");
        d->setInteger(-7, "count");
        d->setObject(Value::data(std::string_view("\x00\xff", 2)), "bytes");
        d->setObject(Value::date(1245196800), "when");
        ASSERT_TRUE(d->synchronize()); // creates the missing folder
        d->setInteger(99, "unsaved");
        d->removeObjectForKey("unsaved");
    }
    auto again = UserDefaults::withFile(path);
    EXPECT_TRUE(again->objectForKey("flag").isBool());
    EXPECT_TRUE(again->boolForKey("flag"));
    EXPECT_TRUE(again->objectForKey("count").isInteger());
    EXPECT_EQ(again->integerForKey("count"), -7);
    EXPECT_EQ(again->objectForKey("bytes"), Value::data(std::string_view("\x00\xff", 2)));
    EXPECT_EQ(again->objectForKey("when"), Value::date(1245196800));
    EXPECT_FALSE(again->objectForKey("unsaved"));
}

TEST(UserDefaults, StandardInstanceLivesInTheDataFolder) {
    TemporaryDirectory tmp;
    FileManager::setDataDirectory(tmp.path());
    UserDefaults::resetStandard();
    auto d = UserDefaults::standard();
    EXPECT_EQ(d, UserDefaults::standard());
    EXPECT_EQ(d->path(), tmp / "Preferences/defaults.plist");
    d->setInteger(1, "activation_type");
    // resetStandard writes what was not yet synchronized; the next instance reads it back.
    UserDefaults::resetStandard();
    EXPECT_TRUE(FileManager::isRegularFile(tmp / "Preferences/defaults.plist"));
    EXPECT_NE(UserDefaults::standard(), d);
    EXPECT_EQ(UserDefaults::standard()->integerForKey("activation_type"), 1);
    UserDefaults::resetStandard();
    FileManager::setDataDirectory("");
}

TEST(UserDefaults, AFileThatDoesNotParseIsMovedAsideAndReadsEmpty) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"garbage", "this is { not a value"},     {"truncated", "{\n  \"a\": 1,\n  \"b\": \"hal"},
        {"not a dictionary", "[1, 2]"},           {"empty file", ""},
        {"binary", std::string("\0\xff\x01", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory tmp;
        std::string path = tmp / "defaults.plist";
        ASSERT_TRUE(FileManager::writeFile(path, c.contents));
        Log::Capture log;
        auto d = UserDefaults::withFile(path);
        EXPECT_EQ(d->dictionaryRepresentation().size(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("does not parse")) << log.lines()[0];
        EXPECT_EQ(FileManager::readFile(path + ".corrupt", 1000), c.contents);
        // The next write replaces the bad file with a good one.
        d->setBool(true, "ok");
        ASSERT_TRUE(d->synchronize());
        EXPECT_TRUE(PropertyList::parse(*FileManager::readFile(path, 1000)).isDictionary());
    }
}

TEST(UserDefaults, FailedWriteReportsFailureAndKeepsTheValues) {
    TemporaryDirectory tmp;
    ASSERT_TRUE(FileManager::writeFile(tmp / "blocker", "a file where a folder should be"));
    Log::Capture log;
    auto d = UserDefaults::withFile(tmp / "blocker/defaults.plist");
    d->setInteger(3, "n");
    EXPECT_FALSE(d->synchronize());
    EXPECT_TRUE(log.contains("could not write"));
    EXPECT_EQ(d->integerForKey("n"), 3);
    // Once writing is possible again, the pending change is written.
    FileManager::removeItem(tmp / "blocker");
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(UserDefaults::withFile(tmp / "blocker/defaults.plist")->integerForKey("n"), 3);
}

TEST(UserDefaults, ConcurrentWritersLeaveAConsistentFile) {
    TemporaryDirectory tmp;
    auto d = UserDefaults::withFile(tmp / "defaults.plist");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([d, t] {
            for (int i = 0; i < 20; ++i) {
                d->setInteger(i, "thread" + std::to_string(t));
                EXPECT_GE(d->integerForKey("thread" + std::to_string(t)), i);
                d->synchronize();
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    auto back = UserDefaults::withFile(tmp / "defaults.plist");
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(back->integerForKey("thread" + std::to_string(t)), 19);
    }
}

namespace {

// One state of the writer below: three keys that always change together.
void writeState(UserDefaults& d, int64_t i) {
    d.setInteger(i, "counter");
    // A large entry makes each write take long enough for the kill to land inside one.
    d.setString(std::string(100000 + size_t(i % 1000), char('a' + i % 26)), "blob");
    d.setInteger(i * 3, "check");
    d.synchronize();
}

// Reads the file the way a fresh process would and checks that it is one whole state.
// Answers the state's counter, or -1 when there is no file yet.
int64_t readWholeState(const std::string& path) {
    auto text = FileManager::readFile(path, UserDefaults::kMaxFileSize);
    if (!text) {
        return -1;
    }
    std::string error;
    Value v = PropertyList::parse(*text, &error);
    EXPECT_TRUE(v.isDictionary()) << "torn file: " << error << " (" << text->size() << " bytes)";
    int64_t i = v["counter"].int64Value();
    EXPECT_EQ(v["check"].int64Value(), i * 3);
    EXPECT_EQ(v["blob"].size(), 100000 + size_t(i % 1000));
    EXPECT_EQ(v["blob"].string().find_first_not_of(char('a' + i % 26)), std::string::npos);
    return i;
}

} // namespace

TEST(UserDefaults, KillingAWriterMidwayLeavesAWholeEarlierOrLaterState) {
    TemporaryDirectory tmp;
    const std::string path = tmp / "Preferences/defaults.plist";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto d = UserDefaults::withFile(path);
        for (int64_t i = 0;; ++i) {
            writeState(*d, i);
        }
    }
    // Read while the writer works: every read must see a whole state, never going back.
    int64_t seen = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen < 30 && std::chrono::steady_clock::now() < deadline && !HasFailure()) {
        int64_t now = readWholeState(path);
        EXPECT_GE(now, seen);
        seen = std::max(seen, now);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(seen, 30) << "the writer made too little progress";

    int64_t last = readWholeState(path);
    EXPECT_GE(last, seen);
    // A new process starts from that state without complaint and tidies the temporary file
    // of the interrupted write.
    Log::Capture log;
    auto d = UserDefaults::withFile(path);
    EXPECT_EQ(d->integerForKey("counter"), last);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp / "Preferences"),
              std::vector<std::string>{"defaults.plist"});
}
