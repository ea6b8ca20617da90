/*
 * Checks AdNetImageCache, the singleton that keeps ad pictures as files under adnet/image_cache in
 * the documents folder and remembers decoded ones in memory. The tests cover its one-instance
 * rule, the names it accepts, freshness by modification date on the program's clock, remembered
 * pictures that follow changes to their files, size and count bounds enforced by removing the
 * least recently used files, when a use rewrites the access date, and the removal of torn
 * temporary files at first use. Files planted straight into the folder play the part of what an
 * earlier run left.
 */
#include "adclient/core/AdNetImageCache.h"
#include "adclient/core/AdNetLocalizer.h"
#include "adclient/core/tests/ServicesFixture.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <span>
#include <thread>
#include <vector>

using namespace zindle;

namespace {

// A one-pixel GIF whose only pixel is red.
const char kRedGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";

// Views the bytes without copying them, so the text must outlive the span.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class AdNetImageCacheTest : public zindle::test::ServicesFixture {
protected:
    // Puts a file straight into the folder (as an earlier run left it), last used at the date.
    void plant(const std::string& name, std::string_view contents, double used) {
        // The folder may not exist yet when nothing has been stored.
        FileManager::createDirectory(inDocuments("adnet/image_cache"));
        // The temporary stream is closed at the end of this statement, before the date is set, so
        // the write cannot move the date again.
        std::ofstream(cacheFile(name), std::ios::binary)
            .write(contents.data(), std::streamsize(contents.size()));
        ASSERT_TRUE(FileManager::setModificationDate(cacheFile(name), Date(used)));
    }
    std::vector<std::string> cacheNames() const {
        // An empty list when the folder does not exist.
        return FileManager::contentsOfDirectory(inDocuments("adnet/image_cache"))
            .value_or(std::vector<std::string>{});
    }
    std::string cacheFile(const std::string& name) const {
        return inDocuments("adnet/image_cache/" + name);
    }
    void age(const std::string& name, double seconds) {
        // Dates the file the given number of seconds before kStart.
        ASSERT_TRUE(FileManager::setModificationDate(cacheFile(name), Date(kStart - seconds)));
    }
};

} // namespace

TEST_F(AdNetImageCacheTest, OneInstanceAndASecondAllocationYieldsNothing) {
    auto shared = AdNetImageCache::sharedCache();
    ASSERT_TRUE(shared);
    // Once the shared instance exists, allocating yields nothing.
    EXPECT_EQ(AdNetImageCache::alloc(), nullptr);
    EXPECT_EQ(AdNetImageCache::sharedCache(), shared);

    AdNetImageCache::resetForTesting();
    // After a reset the first allocation makes the instance that the shared accessor then returns.
    auto first = AdNetImageCache::alloc();
    ASSERT_TRUE(first);
    EXPECT_EQ(AdNetImageCache::alloc(), nullptr);
    EXPECT_EQ(AdNetImageCache::sharedCache(), first);
}

TEST_F(AdNetImageCacheTest, ConcurrentFirstCallsMakeOneInstance) {
    // Threads released together make the first calls: every shared accessor answers the one
    // instance, and of the allocations exactly one (if none of the accessors came first)
    // yields it. Repeated, so that a race in the set-up has many chances to show.
    constexpr size_t kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // No allocations, half, and only allocations.
        for (size_t allocating : {size_t(0), kThreads / 2, kThreads}) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ", " << allocating << " allocations");
            AdNetImageCache::resetForTesting();
            std::vector<std::shared_ptr<AdNetImageCache>> seen(kThreads);
            // The latch lets the threads go only once all of them have arrived, so their first
            // calls overlap.
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    seen[i] =
                        i < allocating ? AdNetImageCache::alloc() : AdNetImageCache::sharedCache();
                });
            }
            for (auto& t : threads) {
                t.join();
            }
            auto instance = AdNetImageCache::sharedCache();
            ASSERT_TRUE(instance);
            size_t allocated = 0;
            for (size_t i = 0; i < kThreads; ++i) {
                if (i >= allocating) {
                    EXPECT_EQ(seen[i], instance) << "shared accessor " << i;
                } else if (seen[i]) {
                    EXPECT_EQ(seen[i], instance) << "allocation " << i;
                    ++allocated;
                }
            }
            if (allocating == kThreads) {
                EXPECT_EQ(allocated, 1u) << "only allocations: the first one makes it";
            } else {
                EXPECT_LE(allocated, 1u);
            }
        }
    }
}

TEST_F(AdNetImageCacheTest, StoresPngAndFetchesItBackReplacingAnEarlierOne) {
    auto cache = AdNetImageCache::sharedCache();
    EXPECT_FALSE(cache->imageIsInCache("back"));
    EXPECT_EQ(cache->fetchImageNamed("back"), nullptr);

    ASSERT_TRUE(cache->storeImage(Image::filled(3, 2, Color{1, 0, 0, 1}), "back"));
    ASSERT_TRUE(cache->storeImage(Image::filled(4, 5, Color{0, 0, 1, 1}), "back"));
    const auto bytes = FileManager::readFile(cacheFile("back"), 1 << 20);
    ASSERT_TRUE(bytes);
    // The file starts with the PNG signature, so stored images are encoded as PNG, and the second
    // store replaced the first.
    EXPECT_EQ(bytes->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    auto image = cache->fetchImageNamed("back");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(image->pixelHeight(), 5);
    EXPECT_FLOAT_EQ(image->pixelAt(1, 1).b, 1);
    EXPECT_TRUE(cache->imageIsInCache("back"));
    // A null image is refused and leaves no file behind.
    EXPECT_FALSE(cache->storeImage(nullptr, "empty"));
    EXPECT_FALSE(FileManager::fileExists(cacheFile("empty")));
}

TEST_F(AdNetImageCacheTest, NamesUpToTheFileNameLimitAreStoredLongerOnesRefused) {
    auto cache = AdNetImageCache::sharedCache();
    auto picture = Image::filled(2, 2, Color{1, 0, 1, 1});
    for (size_t length : {size_t(200), size_t(243), size_t(244), size_t(250), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'p');
        EXPECT_TRUE(AdNetImageCache::isAcceptableName(name));
        ASSERT_TRUE(cache->storeImage(picture, name));
        EXPECT_TRUE(cache->imageIsInCache(name)) << "stored once, not downloaded again";
        EXPECT_TRUE(cache->fetchImageNamed(name));
    }
    // Too long to be a file: refused the same way by every operation.
    const std::string tooLong(256, 'p');
    EXPECT_FALSE(AdNetImageCache::isAcceptableName(tooLong));
    EXPECT_FALSE(cache->storeImage(picture, tooLong));
    EXPECT_FALSE(cache->imageIsInCache(tooLong));
    EXPECT_EQ(cache->fetchImageNamed(tooLong), nullptr);
    // Each length is a distinct name, so five files and no more.
    EXPECT_EQ(allFiles().size(), 5u) << "the five pictures and nothing else";
}

TEST_F(AdNetImageCacheTest, FreshnessEndsAfter3141592SecondsButFetchingIgnoresAge) {
    auto cache = AdNetImageCache::sharedCache();
    ASSERT_TRUE(cache->storeImage(Image::filled(2, 2, Color{0, 1, 0, 1}), "icon"));
    struct Case {
        double age;
        bool fresh;
    };
    const Case cases[] = {
        {0, true},        {36 * kDay, true},  {3141592, true},
        {3141593, false}, {37 * kDay, false}, {-kDay, true} /* dated in the future */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        age("icon", c.age);
        EXPECT_EQ(cache->imageIsInCache("icon"), c.fresh);
        EXPECT_TRUE(cache->fetchImageNamed("icon"));
    }

    // The age runs on the program's clock: a file stored now goes stale as time passes.
    ASSERT_TRUE(cache->storeImage(Image::filled(2, 2, Color{0, 1, 0, 1}), "icon"));
    // The clock starts at the store, so after exactly 3141592 seconds the file is still fresh.
    Clock::advance(3141592);
    EXPECT_TRUE(cache->imageIsInCache("icon"));
    Clock::advance(1);
    EXPECT_FALSE(cache->imageIsInCache("icon"));
}

TEST_F(AdNetImageCacheTest, RememberedPicturesFollowTheFileWhenItChangesBehindTheCache) {
    auto cache = AdNetImageCache::sharedCache();
    ASSERT_TRUE(cache->storeImage(Image::filled(3, 3, Color{1, 0, 0, 1}), "url"));
    auto first = cache->fetchImageNamed("url");
    ASSERT_TRUE(first);
    // The second fetch returns the same object without decoding again.
    EXPECT_EQ(cache->fetchImageNamed("url"), first) << "read and decoded once";
    EXPECT_EQ(cache->rememberedImageNamed("url"), first);
    EXPECT_EQ(cache->rememberedImageNamed("unknown"), nullptr);

    // Another picture written in its place by someone else, then garbage, then nothing: each
    // fetch answers what the file now holds, not what was remembered.
    const auto other = Image::filled(5, 2, Color{0, 0, 1, 1})->pngData();
    ASSERT_TRUE(FileManager::writeFile(
        cacheFile("url"),
        std::string_view(reinterpret_cast<const char*>(other.data()), other.size())));
    // Once the file has changed, the remembered copy is not answered.
    EXPECT_EQ(cache->rememberedImageNamed("url"), nullptr) << "the file changed";
    auto replaced = cache->fetchImageNamed("url");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(cache->rememberedImageNamed("url"), replaced);
    EXPECT_EQ(replaced->pixelWidth(), 5);
    EXPECT_FLOAT_EQ(replaced->pixelAt(1, 1).b, 1);

    ASSERT_TRUE(FileManager::writeFile(cacheFile("url"), "no longer a picture"));
    // Garbage or a missing file gives no image, whatever was remembered.
    EXPECT_EQ(cache->fetchImageNamed("url"), nullptr);
    ASSERT_TRUE(FileManager::removeItem(cacheFile("url")));
    EXPECT_EQ(cache->fetchImageNamed("url"), nullptr);
    EXPECT_FALSE(cache->imageIsInCache("url"));

    // More names than the memory holds: all still fetch whole, from memory or from disk.
    for (size_t i = 0; i < AdNetImageCache::kMemoryEntries + 4; ++i) {
        ASSERT_TRUE(cache->storeImage(Image::filled(int(i) + 1, 1, Color{0, 1, 0, 1}),
                                      "icon" + std::to_string(i)));
    }
    for (size_t i = 0; i < AdNetImageCache::kMemoryEntries + 4; ++i) {
        auto image = cache->fetchImageNamed("icon" + std::to_string(i));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), int(i) + 1);
    }
}

TEST_F(AdNetImageCacheTest, UndecodableFileIsNoImage) {
    auto cache = AdNetImageCache::sharedCache();
    ASSERT_TRUE(FileManager::writeFile(cacheFile("broken"), "not a picture at all"));
    EXPECT_TRUE(cache->imageIsInCache("broken")); // freshness looks only at the date
    EXPECT_EQ(cache->fetchImageNamed("broken"), nullptr);
}

TEST_F(AdNetImageCacheTest, NamesThatCouldLeaveTheFolderAreRefused) {
    auto cache = AdNetImageCache::sharedCache();
    // Pictures outside the cache folder that a hostile name could reach.
    ASSERT_TRUE(FileManager::writeFile(inDocuments("adnet/outside"), std::string_view("x", 1)));
    const std::vector<std::string> before = allFiles();
    const std::string names[] = {"", "/", "a/b", "../outside", "..", ".", "x/../../outside",
                                 "/etc/passwd", "a..b", std::string("a\0b", 3), "back/",
                                 // the shape of the temporary file of a write
                                 ".back.tmp-Ab12Cd", ".hidden"};
    auto picture = Image::filled(2, 2, Color{1, 1, 1, 1});
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AdNetImageCache::isAcceptableName(name));
        EXPECT_FALSE(cache->storeImage(picture, name));
        EXPECT_FALSE(cache->imageIsInCache(name));
        EXPECT_EQ(cache->fetchImageNamed(name), nullptr);
    }
    EXPECT_EQ(allFiles(), before);
    // Underscores and inner dots are fine, though "a..b" is refused.
    EXPECT_TRUE(AdNetImageCache::isAcceptableName("back_disable"));
    EXPECT_TRUE(AdNetImageCache::isAcceptableName("action_url.png"));
}

TEST_F(AdNetImageCacheTest, DownloadedBytesAreStoredAsTheyCameAndEveryFormatReadsBack) {
    auto cache = AdNetImageCache::sharedCache();
    // The minus one drops the literal's terminating NUL.
    const std::string gif(kRedGif, sizeof kRedGif - 1);
    const auto png = Image::filled(3, 2, Color{0, 0, 1, 1})->pngData();
    const std::string pngText(png.begin(), png.end());
    ASSERT_TRUE(cache->storeImageData(bytesOf(gif), "gif"));
    auto decoded = Image::imageWithData(std::string_view(pngText));
    // The decoded picture passed along is the very object that a later fetch returns.
    ASSERT_TRUE(cache->storeImageData(png, "png", decoded));
    plant("earlier", pngText, kStart); // a PNG a former version encoded
    EXPECT_EQ(FileManager::readFile(cacheFile("gif"), 1 << 20), gif) << "not re-encoded";
    EXPECT_EQ(FileManager::readFile(cacheFile("png"), 1 << 20), pngText);

    auto red = cache->fetchImageNamed("gif");
    ASSERT_TRUE(red);
    EXPECT_FLOAT_EQ(red->pixelAt(0, 0).r, 1);
    EXPECT_EQ(cache->fetchImageNamed("png"), decoded) << "the picture given is kept";
    auto earlier = cache->fetchImageNamed("earlier");
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->pixelWidth(), 3);
    // Empty data is refused.
    EXPECT_FALSE(cache->storeImageData({}, "empty"));
}

TEST_F(AdNetImageCacheTest, AFileOverOneMebibyteIsNeitherStoredNorRead) {
    auto cache = AdNetImageCache::sharedCache();
    const std::vector<uint8_t> limit(AdNetImageCache::kMaximumFileSize, 'x');
    const std::vector<uint8_t> over(AdNetImageCache::kMaximumFileSize + 1, 'x');
    // Exactly kMaximumFileSize bytes is accepted, and one byte more is refused.
    EXPECT_TRUE(cache->storeImageData(limit, "limit"));
    EXPECT_FALSE(cache->storeImageData(over, "over"));
    EXPECT_FALSE(FileManager::fileExists(cacheFile("over")));

    // A picture over the size in the folder (planted behind the cache) is not read.
    auto png = Image::filled(2, 2, Color{0, 1, 0, 1})->pngData();
    // The padded PNG still decodes, as the next check shows, so the refusal to read it comes from
    // its size alone.
    png.resize(AdNetImageCache::kMaximumFileSize + 1); // trailing bytes after IEND are ignored
    ASSERT_TRUE(Image::imageWithData(png));
    plant("padded", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
          kStart);
    EXPECT_EQ(cache->fetchImageNamed("padded"), nullptr);
}

TEST_F(AdNetImageCacheTest, LeastRecentlyUsedFilesGoFirstByCountAndByBytes) {
    // A full folder of files last used a while ago, oldest first; the oldest is then used
    // (fetched or found fresh), and one more store pushes the folder over its bound: the
    // least recently used file goes, the one just used stays.
    const auto picture = Image::filled(2, 2, Color{1, 0, 0, 1})->pngData();
    const std::string pictureText(picture.begin(), picture.end());
    struct Case {
        const char* name;
        size_t files;
        size_t size;
        bool fetch; // else found fresh
    };
    // The count case fills the count bound with small files. The bytes case fills the byte bound
    // with files of the largest size each.
    const Case cases[] = {
        {"by count", AdNetImageCache::kMaximumFileCount, 16, true},
        {"by bytes", AdNetImageCache::kMaximumTotalBytes / AdNetImageCache::kMaximumFileSize,
         AdNetImageCache::kMaximumFileSize, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileManager::removeItem(inDocuments("adnet/image_cache"));
        AdNetImageCache::resetForTesting();
        auto cache = AdNetImageCache::sharedCache();
        std::string filler(c.size, 'f');
        // Each file starts with a decodable PNG, so fetching it succeeds; the rest pads the file
        // to the case's size.
        filler.replace(0, pictureText.size(), pictureText);
        for (size_t i = 0; i < c.files; ++i) {
            const std::string number = std::to_string(i);
            // Appended: "f" + std::string() trips GCC 12's false -Wrestrict (GCC bug 105329).
            std::string name = "f";
            // Padding the number to three digits keeps the names in numeric order, f000 to f099.
            name.append(3 - std::min<size_t>(3, number.size()), '0');
            name += number;
            // Dates one second apart, with f000 the oldest and f001 the next.
            plant(name, filler, kStart - 10000 + double(i));
        }
        ASSERT_EQ(cacheNames().size(), c.files);
        // Makes the use of f000 later than every planted date.
        Clock::advance(1);
        if (c.fetch) {
            ASSERT_TRUE(cache->fetchImageNamed("f000"));
        } else {
            ASSERT_TRUE(cache->imageIsInCache("f000"));
        }
        EXPECT_EQ(cacheNames().size(), c.files) << "nothing goes before the bound is passed";

        Clock::advance(1);
        // This store passes the bound. f001 is now the least recently used file and goes, while
        // f000 stays because it was just used.
        ASSERT_TRUE(cache->storeImageData(picture, "new"));
        const auto names = cacheNames();
        EXPECT_EQ(names.size(), c.files);
        for (const char* expected : {"f000", "f002", "new"}) {
            EXPECT_TRUE(std::binary_search(names.begin(), names.end(), expected)) << expected;
        }
        EXPECT_FALSE(std::binary_search(names.begin(), names.end(), "f001"));
    }
}

TEST_F(AdNetImageCacheTest, AUseRewritesTheAccessDateOnlyWhenItIsOlderThanTheResolution) {
    // Each way of using a file: a use a while after the last moves the access date to now, a
    // second use within the resolution leaves it, a later one moves it again.
    auto cache = AdNetImageCache::sharedCache();
    ASSERT_TRUE(cache->storeImage(Image::filled(2, 2, Color{1, 0, 0, 1}), "kept"));
    ASSERT_TRUE(cache->fetchImageNamed("kept")); // kept in memory from now on
    const double resolution = AdNetImageCache::kUseResolution;
    const auto accessed = [&] {
        const auto date = FileManager::accessDate(cacheFile("kept"));
        return date ? date->timeIntervalSince1970() : -1.0;
    };
    const auto now = [] { return Date::now().timeIntervalSince1970(); };
    using Use = std::shared_ptr<Image> (AdNetImageCache::*)(std::string_view) const;
    const std::pair<const char*, Use> uses[] = {
        {"found fresh", nullptr},
        {"fetched", &AdNetImageCache::fetchImageNamed},
        {"remembered", &AdNetImageCache::rememberedImageNamed},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        const auto useOnce = [&, use = use] {
            return use ? (cache.get()->*use)("kept") != nullptr : cache->imageIsInCache("kept");
        };
        // Ten resolutions since the last use, so this use must write the access date.
        Clock::advance(resolution * 10);
        ASSERT_TRUE(useOnce());
        const double first = now();
        EXPECT_DOUBLE_EQ(accessed(), first);
        // Half a resolution later, within the resolution, the date must not be written.
        Clock::advance(resolution / 2);
        ASSERT_TRUE(useOnce());
        EXPECT_DOUBLE_EQ(accessed(), first) << "used a moment ago: not written again";
        Clock::advance(resolution * 2);
        ASSERT_TRUE(useOnce());
        EXPECT_DOUBLE_EQ(accessed(), now());
    }
    // A date in the future (a clock set back, another program) is not taken for a recent use.
    ASSERT_TRUE(FileManager::setAccessDate(cacheFile("kept"), Date(now() + resolution * 3)));
    ASSERT_TRUE(cache->imageIsInCache("kept"));
    EXPECT_DOUBLE_EQ(accessed(), now());
}

// Files shaped like temporary ones (left by cut-short writes, or planted) count towards the
// bounds like any other and go first when they were used least recently.
TEST_F(AdNetImageCacheTest, EveryFileCountsTowardsTheBoundsTemporaryOnesToo) {
    auto cache = AdNetImageCache::sharedCache();
    const auto picture = Image::filled(2, 2, Color{1, 0, 0, 1})->pngData();
    for (size_t i = 0; i < AdNetImageCache::kMaximumFileCount; ++i) {
        char name[32];
        // Names shaped like those of a write's temporary file, numbered so that .f000 is the
        // oldest.
        std::snprintf(name, sizeof name, ".f%03zu.tmp-Ab12Cd", i);
        plant(name, "torn", kStart - 10000 + double(i));
    }
    Clock::advance(1);
    // A full folder plus one store evicts the oldest file even though it is a temporary one.
    ASSERT_TRUE(cache->storeImageData(picture, "new"));
    const auto names = cacheNames();
    EXPECT_EQ(names.size(), AdNetImageCache::kMaximumFileCount);
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "new"));
    EXPECT_FALSE(std::binary_search(names.begin(), names.end(), ".f000.tmp-Ab12Cd"));
}

TEST_F(AdNetImageCacheTest, AtFirstUseTheCacheFoldersLoseTornWritesAndWhatIsOverTheBounds) {
    const std::string png = [] {
        const auto bytes = Image::filled(2, 2, Color{1, 0, 0, 1})->pngData();
        return std::string(bytes.begin(), bytes.end());
    }();
    plant("back", png, kStart);
    // A torn write: only the first ten bytes of the PNG, in a file shaped like a temporary one.
    plant(".back.tmp-Ab12Cd", png.substr(0, 10), kStart);
    // A hidden file that is not temporary-shaped is left alone.
    plant(".hidden", "mine", kStart);
    // Over the size bound, so it goes at first use.
    plant("huge", std::string(AdNetImageCache::kMaximumFileSize + 1, 'h'), kStart);
    const std::string localization =
        inDocuments(std::string("adnet/localization_cache/") + AdNetLocalizer::kVersionStamp);
    const std::string location = inDocuments("adnet/location_cache");
    for (const auto& folder : {localization, location}) {
        ASSERT_TRUE(FileManager::createDirectory(folder));
        ASSERT_TRUE(FileManager::writeFile(folder + "/.en.strings.tmp-zz99ZZ", "torn"));
        ASSERT_TRUE(FileManager::writeFile(folder + "/keep.txt", "kept"));
    }
    // A fresh localizer, so its first use, and with it the folder cleanup, happens in this test.
    AdNetLocalizer::resetForTesting();

    ASSERT_TRUE(AdNetImageCache::sharedCache()->fetchImageNamed("back"));
    AdNetLocalizer::sharedLocalizer();
    AdNetLocationManager::sharedManager();
    // The torn file and the oversized file are gone, and the hidden file and the picture remain.
    EXPECT_EQ(cacheNames(), (std::vector<std::string>{".hidden", "back"}));
    for (const auto& folder : {localization, location}) {
        // Each folder loses its temporary-shaped file and keeps the other one.
        EXPECT_EQ(FileManager::contentsOfDirectory(folder), std::vector<std::string>{"keep.txt"});
    }
    // Reset again so the localizer's state does not reach later tests.
    AdNetLocalizer::resetForTesting();
}
