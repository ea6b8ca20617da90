/*
 * Tests FileManager's path helpers and file operations, each in a fresh TemporaryDirectory: where
 * the data folders come from, which names are safe, capped reads, writes that replace whatever
 * stands at the path, sweeping leftover temporary files, and dates and removal that act on a link
 * rather than its target. ScopedEnv and setDataDirectory("") keep process-wide settings from
 * leaking into other tests.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/tests/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zindle;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope; the destructor restores the old value, or
    // unsets the variable if there was none. Only the pointer to the name is kept, so the name
    // must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(FileManager, DataFolderComesFromXdgThenHomeThenTheCommandLine) {
    // Clears any data folder set earlier, so the lookup falls back to the environment.
    FileManager::setDataDirectory("");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(FileManager::documentsDirectory(), "/srv/data/zindle/Documents");
        EXPECT_EQ(FileManager::preferencesDirectory(), "/srv/data/zindle/Preferences");
    }
    {
        // A relative XDG_DATA_HOME is skipped, and HOME plus .local/share is used instead.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(FileManager::documentsDirectory(), "/home/ann/.local/share/zindle/Documents");
    }
    // An explicit folder is used in place of the environment, and its trailing slash is not
    // doubled.
    FileManager::setDataDirectory("/var/run/z/");
    EXPECT_EQ(FileManager::documentsDirectory(), "/var/run/z/Documents");
    EXPECT_EQ(FileManager::preferencesDirectory(), "/var/run/z/Preferences");
    FileManager::setDataDirectory("");
}

TEST(FileManager, PathsAndSafeNames) {
    // Joins with exactly one slash whatever slashes the two sides carry; an empty component leaves
    // the base unchanged.
    EXPECT_EQ(FileManager::appendingPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(FileManager::appendingPath("/a", "b/c"), "/a/b/c");
    EXPECT_EQ(FileManager::appendingPath("/a", ""), "/a");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc"}) {
        EXPECT_FALSE(FileManager::isSafeFileName(bad)) << bad;
    }
    // The explicit length of 3 keeps the NUL inside the name, where it must cause a refusal.
    EXPECT_FALSE(FileManager::isSafeFileName(std::string_view("a\0b", 3)));
    for (const char* good : {"icon.png", "..hidden", "en.strings", "a b"}) {
        EXPECT_TRUE(FileManager::isSafeFileName(good)) << good;
    }
}

TEST(FileManager, CreatesFoldersWritesReadsListsAndRemoves) {
    TemporaryDirectory tmp;
    std::string deep = tmp / "adnet/localization_cache/20090617";
    // With false, no parents are made, so the call fails while the middle folders are missing.
    EXPECT_FALSE(FileManager::createDirectory(deep, false)); // parents missing
    ASSERT_TRUE(FileManager::createDirectory(deep));
    EXPECT_TRUE(FileManager::createDirectory(deep)); // already there is fine
    EXPECT_TRUE(FileManager::isDirectory(deep));

    std::string file = deep + "/en.strings";
    // The explicit length keeps the middle NUL, which must be written and read back byte for byte.
    ASSERT_TRUE(FileManager::writeFile(file, std::string("a\0b", 3)));
    EXPECT_TRUE(FileManager::isRegularFile(file));
    EXPECT_FALSE(FileManager::isDirectory(file));
    EXPECT_EQ(FileManager::readFile(file, 100), std::string("a\0b", 3));
    ASSERT_TRUE(FileManager::writeFile(file, "")); // replacing with an empty file
    EXPECT_EQ(FileManager::readFile(file, 100), "");

    ASSERT_TRUE(FileManager::writeFile(file, std::string(1000, 'x')));
    // The cap is inclusive: a 1000-byte file is refused with a cap of 999 and read with a cap of
    // 1000.
    EXPECT_EQ(FileManager::readFile(file, 999), std::nullopt) << "over the cap";
    EXPECT_EQ(FileManager::readFile(file, 1000)->size(), 1000u);
    EXPECT_EQ(FileManager::readFile(deep, 1000), std::nullopt) << "a folder is no file";
    EXPECT_EQ(FileManager::readFile(tmp / "missing", 1000), std::nullopt);

    // No temporary file is left behind next to the written one.
    EXPECT_EQ(FileManager::contentsOfDirectory(deep), std::vector<std::string>{"en.strings"});
    // Listings give bare names, one level deep, so only adnet shows at the top.
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp.path()), std::vector<std::string>{"adnet"});
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp / "missing"), std::nullopt);

    EXPECT_FALSE(FileManager::writeFile(tmp / "no/such/folder/file", "x"));
    // removeItem takes the folder and everything below it.
    EXPECT_TRUE(FileManager::removeItem(tmp / "adnet"));
    EXPECT_FALSE(FileManager::fileExists(file));
    EXPECT_TRUE(FileManager::removeItem(tmp / "adnet")) << "already gone counts as removed";
}

TEST(FileManager, EveryNameAFileCanHaveIsWritten) {
    // The temporary file of a write must not fail where the final name would succeed.
    TemporaryDirectory tmp;
    // In the temporary form the sweep test recognizes, a leading dot plus .tmp- and six characters
    // add 12 bytes: 244 would become 256, the length the last check shows is refused, so long
    // names must still be written.
    const std::string names[] = {std::string(200, 'a'), std::string(244, 'b'),
                                 std::string(255, 'c'),
                                 std::string(31, 'd') + "\xC3\xA9" + std::string(222, 'e')};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(FileManager::writeFile(tmp / name, "picture"));
        EXPECT_EQ(FileManager::readFile(tmp / name, 100), "picture");
    }
    std::vector<std::string> written(std::begin(names), std::end(names));
    // contentsOfDirectory lists names in sorted order, hence the sorted copy.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp.path()), written) << "no temporary file left";
    EXPECT_FALSE(FileManager::writeFile(tmp / std::string(256, 'f'), "x")) << "too long for a file";
}

TEST(FileManager, OnlyTheTemporaryFilesOfInterruptedWritesAreSwept) {
    TemporaryDirectory tmp;
    // Swept names start with a dot and end in .tmp- followed by exactly six letters or digits.
    const std::string swept[] = {".Preferences.plist.tmp-a1B2c3", ".x.tmp-ZZZZZZ",
                                 "." + std::string(32, 's') + ".tmp-000000"};
    // Each of these misses one part of that form: no leading dot, five or seven characters, an
    // underscore, or text after the six.
    const std::string kept[] = {
        "back",           ".hidden",       "x.tmp-abcdef",     ".x.tmp-abcde",
        ".x.tmp-abcdefg", ".x.tmp-ab_def", ".x.tmp-abcdef.png"};
    for (const auto& name : swept) {
        ASSERT_TRUE(FileManager::writeFile(tmp / name, "torn"));
        EXPECT_TRUE(FileManager::isTemporaryFileName(name)) << name;
    }
    for (const auto& name : kept) {
        ASSERT_TRUE(FileManager::writeFile(tmp / name, "mine"));
        EXPECT_FALSE(FileManager::isTemporaryFileName(name)) << name;
    }
    // Of the temporary form but no file: a folder, and a link to a file outside.
    ASSERT_TRUE(FileManager::createDirectory(tmp / ".d.tmp-abcdef"));
    ASSERT_TRUE(FileManager::writeFile(tmp / ".d.tmp-abcdef/.y.tmp-abcdef", "below"));
    ASSERT_EQ(::symlink((tmp / "back").c_str(), (tmp / ".l.tmp-abcdef").c_str()), 0);
    ASSERT_TRUE(FileManager::writeFile(tmp / "Preferences.plist", "finished"));

    // The count returned is the number of files removed, here 3; a missing folder gives 0.
    EXPECT_EQ(FileManager::removeTemporaryFiles(tmp.path()), std::size(swept));
    std::vector<std::string> left(std::begin(kept), std::end(kept));
    left.insert(left.end(), {".d.tmp-abcdef", ".l.tmp-abcdef", "Preferences.plist"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp.path()), left);
    EXPECT_TRUE(FileManager::isRegularFile(tmp / ".d.tmp-abcdef/.y.tmp-abcdef"));
    EXPECT_EQ(FileManager::removeTemporaryFiles(tmp / "missing"), 0u);
}

TEST(FileManager, AccessDatesAreSetApartFromModificationDates) {
    TemporaryDirectory tmp;
    const std::string file = tmp / "icon";
    ASSERT_TRUE(FileManager::writeFile(file, "data"));
    // Setting the modification date also sets the access date, so the access date is then set
    // apart and must leave the modification date alone.
    ASSERT_TRUE(FileManager::setModificationDate(file, Date(1245196800)));
    EXPECT_EQ(FileManager::accessDate(file)->timeIntervalSince1970(), 1245196800);
    ASSERT_TRUE(FileManager::setAccessDate(file, Date(1245196900.5)));
    EXPECT_NEAR(FileManager::accessDate(file)->timeIntervalSince1970(), 1245196900.5, 1e-6);
    EXPECT_EQ(FileManager::modificationDate(file)->timeIntervalSince1970(), 1245196800);
    EXPECT_EQ(FileManager::accessDate(tmp / "missing"), std::nullopt);
    EXPECT_FALSE(FileManager::setAccessDate(tmp / "missing", Date(0)));
}

TEST(FileManager, ModificationDatesDoNotFollowLinks) {
    TemporaryDirectory tmp;
    std::string target = tmp / "target";
    std::string link = tmp / "link";
    ASSERT_TRUE(FileManager::writeFile(target, "data"));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    ASSERT_TRUE(FileManager::setModificationDate(target, Date(1245196800.25)));
    // This sets the link's own date and leaves the target's date at its .25 fraction.
    ASSERT_TRUE(FileManager::setModificationDate(link, Date(1000000000)));
    EXPECT_NEAR(FileManager::modificationDate(target)->timeIntervalSince1970(), 1245196800.25,
                1e-6);
    EXPECT_EQ(FileManager::modificationDate(link)->timeIntervalSince1970(), 1000000000);

    // A dangling link still exists and has its own date; removing it leaves the target.
    FileManager::removeItem(target);
    // With the target gone, the link still exists and has a date, so these calls look at the link
    // rather than through it.
    EXPECT_TRUE(FileManager::fileExists(link));
    EXPECT_TRUE(FileManager::modificationDate(link).has_value());
    EXPECT_FALSE(FileManager::isRegularFile(link));
    EXPECT_EQ(FileManager::modificationDate(tmp / "missing"), std::nullopt);
}

TEST(FileManager, WritingOverALinkReplacesTheLinkNotItsTarget) {
    TemporaryDirectory tmp;
    ASSERT_TRUE(FileManager::writeFile(tmp / "outside", "keep me"));
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "cache").c_str()), 0);
    // The write replaces the link with a regular file, so the file it pointed at keeps its
    // contents.
    ASSERT_TRUE(FileManager::writeFile(tmp / "cache", "new"));
    EXPECT_EQ(FileManager::readFile(tmp / "outside", 100), "keep me");
    EXPECT_EQ(FileManager::readFile(tmp / "cache", 100), "new");
    // Reading a pipe would block for ever; it is no regular file, so it reads as none.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(FileManager::readFile(tmp / "pipe", 100), std::nullopt);
}

TEST(FileManager, RemovingALinkToAFolderKeepsTheFolder) {
    TemporaryDirectory tmp;
    ASSERT_TRUE(FileManager::createDirectory(tmp / "keep"));
    ASSERT_TRUE(FileManager::writeFile(tmp / "keep/file", "x"));
    ASSERT_EQ(::symlink((tmp / "keep").c_str(), (tmp / "link").c_str()), 0);
    // removeItem deletes the link itself and does not descend into the folder it points at.
    EXPECT_TRUE(FileManager::removeItem(tmp / "link"));
    EXPECT_TRUE(FileManager::isRegularFile(tmp / "keep/file"));
}
