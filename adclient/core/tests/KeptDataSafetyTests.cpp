// What the user keeps on disk survives a writer killed at any moment and a full disk: the
// address book, the user defaults and each cache of the ad client (pictures, location,
// strings table).

#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/AdNetLocationManager.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/device/AddressBook.h"
#include "platform/device/AddressBookRecord.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringsTable.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle {
namespace {

// The contents of generation g: its number and a payload that depends on it, so a file that
// mixes two generations, or is cut short, does not read back as any generation.
std::string payload(int64_t g) {
    // The length is 16384 plus g mod 997, the fill letter is 'a' plus g mod 26, and g's digits
    // follow. For g = 1000 that is 16387 letters 'm' then "1000", so a cut-short file or one that
    // mixes two generations matches no payload(n).
    return std::string(16384 + size_t(g % 997), char('a' + g % 26)) + std::to_string(g);
}
// A picture's colour and a location's numbers spell the generation out.
Color colorOf(int64_t g) {
    // Each channel carries one base-200 digit of g. For g = 1234 that is r = 34/255, g = 6/255 and
    // b = 0, which covers every g below 8,000,000; the test writes at most 220999.
    return Color::rgba(float(g % 200) / 255.0f, float((g / 200) % 200) / 255.0f,
                       float((g / 40000) % 200) / 255.0f);
}
int64_t generationOfColor(const Color& c) {
    // Rounding v * 255 undoes the division in colorOf, and the digits recombine: 34 + 200 * 6 +
    // 40000 * 0 = 1234.
    auto byte = [](float v) { return int64_t(std::lround(v * 255.0f)); };
    return byte(c.r) + 200 * byte(c.g) + 40000 * byte(c.b);
}
std::string locationOf(int64_t g) {
    char text[64];
    // Latitude holds g mod 90000 in thousandths and longitude holds the quotient, so g = 123456
    // gives "33.456000,1.000000".
    std::snprintf(text, sizeof text, "%f,%f", double(g % 90000) / 1000.0, double(g / 90000));
    return text;
}
int64_t generationOfLocation(const std::string& text) {
    double latitude = 0, longitude = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf", &latitude, &longitude) != 2) {
        return -1;
    }
    // Rebuilds g from the two numbers (33456 + 90000 * 1 = 123456). It accepts g only if
    // formatting it again gives exactly the text that was read, so a truncated line is rejected
    // even when both numbers still parse.
    const int64_t g = std::llround(latitude * 1000) + 90000 * std::llround(longitude);
    return text == locationOf(g) ? g : -1;
}
// The number at the end of a payload; -1 when there is none.
int64_t trailingNumber(const std::string& text) {
    // The first digit starts the number because payloads are letters followed by digits. More than
    // 12 characters from there is no generation, and a text with no digit returns -1 before stoll
    // could throw.
    const size_t at = text.find_first_of("0123456789");
    if (at == std::string::npos || text.size() - at > 12) {
        return -1;
    }
    return std::stoll(text.substr(at));
}
std::string tableOf(int64_t g) {
    return "\"gen\" = \"" + std::to_string(g) + "\";\n\"payload\" = \"" + payload(g) + "\";\n";
}
constexpr const char* kOrganization = "Zindle Kept Data";

class KeptDataSafetyTest : public test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        FileManager::createDirectory(FileManager::preferencesDirectory());
        // The AddressBook directory goes under the documents path that the base SetUp took from
        // the fresh data folder.
        FileManager::createDirectory(FileManager::appendingPath(documents, "AddressBook"));
        AdNetLocalizer::resetForTesting();
        FileManager::createDirectory(AdNetLocalizer::localizationCacheDirectory());
    }
    void TearDown() override {
        // Turns the injected write failure off (0), so it does not carry into later tests.
        FileManager::setWriteFailureForTesting(0);
        AdNetLocalizer::resetForTesting();
        ServicesFixture::TearDown();
    }
    std::string defaultsPath() const {
        return FileManager::appendingPath(FileManager::preferencesDirectory(), "defaults.plist");
    }
    std::string bookPath() const { return inDocuments("AddressBook/AddressBook.sqlitedb"); }
    std::string imagePath() const { return inDocuments("adnet/image_cache/kept.png"); }
    std::string stringsPath() const { return *AdNetLocalizer::stringsPathForLanguage("zz"); }

    // One generation of everything, through each writer. False when a writer failed.
    bool writeGeneration(int64_t g, AddressBook& book, UserDefaults& defaults) {
        // Each result is combined as write() && ok, with the write on the left. That way every
        // writer still runs after an earlier one failed, and the full-disk test sees each writer's
        // log line.
        bool ok = true;
        defaults.setInteger(g, "gen");
        defaults.setObject(Value::string(payload(g)), "payload");
        ok = defaults.synchronize() && ok;

        // Emptying the book first leaves the saved file with exactly one record, which
        // readGenerations requires.
        for (const auto& old : book.allPeople()) {
            book.removeRecord(old);
        }
        auto record = AddressBookRecord::create();
        record->setKind(AddressBookRecord::Kind::Organization);
        record->setOrganization(kOrganization);
        record->setNote(payload(g));
        book.addRecord(record);
        Error error;
        if (!book.save(&error)) {
            Log::line(error.localizedDescription());
            book.revert();
            ok = false;
        }

        // The picture is one flat colour, so the centre pixel that readGenerations samples spells
        // the generation.
        ok = AdNetImageCache::sharedCache()->storeImage(Image::filled(24, 24, colorOf(g)),
                                                        "kept.png") &&
             ok;
        auto locations = AdNetLocationManager::sharedManager();
        locations->setLocationString(locationOf(g));
        locations->writeLocationStringToCache();
        // writeLocationStringToCache reports nothing, so success is judged by reading the file
        // back (at most 100 bytes) and comparing it with the string just set.
        ok = FileManager::readFile(AdNetLocationManager::locationCachePath(), 100) ==
                 locationOf(g) &&
             ok;
        // The strings table goes through the writer the localizer uses for it.
        ok = FileManager::writeFile(stringsPath(), tableOf(g)) && ok;
        return ok;
    }

    // The generation each file holds, read back as the app reads it; -1 for a file that holds
    // no whole generation.
    struct Generations {
        // A value of 0 or above is a generation that read back whole.
        int64_t defaults = -1, book = -1, image = -1, location = -1, strings = -1;
    };
    Generations readGenerations() const {
        Generations seen;
        auto defaults = UserDefaults::withFile(defaultsPath());
        const int64_t g = defaults->integerForKey("gen");
        // The gen number alone is not trusted: the stored payload must equal payload(gen), so a
        // file mixing two generations is rejected.
        if (defaults->stringForKey("payload") == payload(g)) {
            seen.defaults = g;
        }
        if (auto book = AddressBook::createAtPath(bookPath())) {
            const auto people = book->allPeople();
            // Only a book holding exactly one record with this organization and a note counts; a
            // leftover or missing record gives -1.
            if (people.size() == 1 && people[0]->organization() == kOrganization &&
                people[0]->note()) {
                const std::string& note = *people[0]->note();
                const int64_t at = trailingNumber(note);
                // The note's trailing number chooses the expected payload, and only a note equal
                // to it in full counts.
                if (at >= 0 && note == payload(at)) {
                    seen.book = at;
                }
            }
        }
        if (auto bytes = FileManager::readFile(imagePath(), 1 << 20)) {
            if (auto image = Image::imageWithData(*bytes); image && image->pixelWidth() == 24) {
                seen.image = generationOfColor(image->pixelAt(12, 12));
            }
        }
        if (auto text = FileManager::readFile(AdNetLocationManager::locationCachePath(), 100)) {
            seen.location = generationOfLocation(*text);
        }
        if (auto text = FileManager::readFile(stringsPath(), 1 << 20)) {
            const Value table = StringsTable::parse(*text);
            // The strings table must parse to a dictionary whose gen and payload agree, as the
            // defaults must.
            if (table.isDictionary() && table.get("gen").isString()) {
                const int64_t at = trailingNumber(table.get("gen").str());
                if (at >= 0 && table.get("payload").isString() &&
                    table.get("payload").str() == payload(at)) {
                    seen.strings = at;
                }
            }
        }
        return seen;
    }
};

TEST_F(KeptDataSafetyTest, AWriterKilledAtAnyMomentLeavesEveryFileWhole) {
    {
        // Generation 0 is written in its own scope, so the parent's book and defaults objects are
        // released before any child writes. The first comparison then starts from a whole
        // baseline.
        auto book = AddressBook::createAtPath(bookPath());
        auto defaults = UserDefaults::withFile(defaultsPath());
        ASSERT_TRUE(book && writeGeneration(0, *book, *defaults));
    }
    // The seed is fresh each run and is traced into every failure message, so a failing run can be
    // replayed with that seed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 12000); // microseconds before the kill

    constexpr int kKills = 220;
    constexpr int64_t kGenerationsPerChild = 1000;
    Generations last = readGenerations();
    int filesChecked = 0;
    int torn = 0;
    int killsThatSawNewContent = 0;
    for (int kill = 1; kill <= kKills && !HasFatalFailure(); ++kill) {
        // Child k writes generations k*1000 to k*1000+999 (child 3 writes 3000 to 3999). Each
        // child's generations are above any earlier child's, so a file whose number goes down has
        // brought back older content.
        const int64_t first = kill * kGenerationsPerChild;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10); // never outlives a parent that stopped waiting
            auto book = AddressBook::createAtPath(bookPath());
            auto defaults = UserDefaults::withFile(defaultsPath());
            // The child writes until it is killed. If it finishes, _exit ends it without running
            // the exit handlers or flushing the stdio buffers it inherited from the test process.
            for (int64_t g = first; book && g < first + kGenerationsPerChild; ++g) {
                writeGeneration(g, *book, *defaults);
            }
            ::_exit(0);
        }
        ::usleep(useconds_t(pause(random)));
        ::kill(child, SIGKILL);
        // SIGKILL cannot be caught, so the child stops mid-write. waitpid reaps it before the
        // files are read, so no writer runs during the check.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // Reading what a kill left behind must log nothing; a logged line is what the app would
        // report on its next start.
        Log::Capture log;
        const Generations now = readGenerations();
        const std::pair<int64_t, int64_t> pairs[] = {{last.defaults, now.defaults},
                                                     {last.book, now.book},
                                                     {last.image, now.image},
                                                     {last.location, now.location},
                                                     {last.strings, now.strings}};
        bool changed = false;
        for (const auto& [before, after] : pairs) {
            ++filesChecked;
            // Whole, and the old content or a newer one: never torn, never older.
            if (after < 0 || after < before) {
                ++torn;
            }
            changed = changed || after != before;
        }
        killsThatSawNewContent += changed;
        // gtest builds the streamed message only on failure, so front() is called only when a line
        // exists.
        EXPECT_TRUE(log.lines().empty()) << "the next start complains: " << log.lines().front();
        // Each kill is compared with the state after the previous kill, not with generation 0.
        last = now;
    }
    std::printf("kept data: %d kills, %d files checked, %d torn, %d kills after new content\n",
                kKills, filesChecked, torn, killsThatSawNewContent);
    EXPECT_EQ(torn, 0);
    // 220 kills times five files; a lower count means the loop stopped on a fatal failure.
    EXPECT_EQ(filesChecked, kKills * 5);
    EXPECT_GT(killsThatSawNewContent, 0) << "the writers never got through: kills too early";

    // The app starts normally on what is left: every service reads its file.
    Log::Capture log;
    // Dropping the single instances makes the next sharedCache and sharedManager calls build new
    // ones, as on a fresh start.
    AdNetImageCache::resetForTesting();
    AdNetLocationManager::resetForTesting();
    EXPECT_TRUE(AdNetImageCache::sharedCache()->fetchImageNamed("kept.png"));
    EXPECT_EQ(AdNetLocationManager::sharedManager()->locationString(),
              std::optional<std::string>(locationOf(last.location)));
    EXPECT_EQ(UserDefaults::withFile(defaultsPath())->integerForKey("gen"), last.defaults);
    Error error;
    auto book = AddressBook::createAtPath(bookPath(), &error);
    ASSERT_TRUE(book) << error.localizedDescription();
    EXPECT_EQ(book->allPeople().size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeptDataSafetyTest, AFullDiskFailsEveryWriterClearlyAndKeepsTheOldFiles) {
    auto book = AddressBook::createAtPath(bookPath());
    auto defaults = UserDefaults::withFile(defaultsPath());
    ASSERT_TRUE(book && writeGeneration(7, *book, *defaults));
    // The listing before the failing writes; it is compared afterwards to catch a temporary file
    // left behind.
    const auto before = FileManager::contentsOfDirectory(inDocuments("adnet/image_cache"));

    // From here FileManager writes fail with ENOSPC, the error for a full disk.
    FileManager::setWriteFailureForTesting(ENOSPC);
    {
        Log::Capture log;
        // Every writer must fail. The log must hold exactly these four lines in writer order, with
        // none from the strings table writer.
        EXPECT_FALSE(writeGeneration(8, *book, *defaults));
        const std::vector<std::string> expected = {
            "UserDefaults: could not write " + defaultsPath() + ": No space left on device",
            "Could not save the address book: No space left on device",
            "Could not write the image cache file " + imagePath() + ": No space left on device",
            "Could not write the location cache " + AdNetLocationManager::locationCachePath() +
                ": No space left on device",
        };
        EXPECT_EQ(log.lines(), expected);
    }
    const Generations kept = readGenerations();
    EXPECT_EQ(kept.defaults, 7);
    EXPECT_EQ(kept.book, 7);
    EXPECT_EQ(kept.image, 7);
    EXPECT_EQ(kept.location, 7);
    EXPECT_EQ(kept.strings, 7);
    EXPECT_EQ(FileManager::contentsOfDirectory(inDocuments("adnet/image_cache")), before)
        << "no temporary file is left behind";

    // The app goes on: once there is room again the next writes land.
    FileManager::setWriteFailureForTesting(0);
    // With the failure off, generation 9 passes through every writer, including the address book
    // that was reverted after its failed save.
    EXPECT_TRUE(writeGeneration(9, *book, *defaults));
    const Generations after = readGenerations();
    EXPECT_EQ(after.defaults, 9);
    EXPECT_EQ(after.book, 9);
    EXPECT_EQ(after.image, 9);
    EXPECT_EQ(after.location, 9);
    EXPECT_EQ(after.strings, 9);
}

} // namespace
} // namespace zindle
