/*
 * Tests Device against the fixed model name, uname facts, identifier storage in the data folder
 * and system-version overrides. Each test gets a fresh temporary root, and named data folders are
 * placed under it. TearDown clears the data directory before deleting the root.
 */
#include "platform/device/Device.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/utsname.h>

using namespace zindle;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created folder's
        // real path afterwards.
        char pattern[] = "/tmp/zindle-device-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // Cleared first, so the next test does not start with the data directory pointing into the
        // folder that is removed next.
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }
    std::string folder(const char* name) { return FileManager::appendingPath(root, name); }
    // Path of the identifier file inside the named data folder, under the name
    // Device::kIdentifierFileName.
    std::string identifierFile(const char* name) {
        return FileManager::appendingPath(folder(name), Device::kIdentifierFileName);
    }

    std::string root;
};

} // namespace

TEST_F(DeviceTest, FactsComeFromUname) {
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    auto device = Device::currentDevice();
    // currentDevice is expected to hand back the same object on every call.
    EXPECT_EQ(device, Device::currentDevice());
    // The model is a fixed string and does not come from uname.
    EXPECT_EQ(device->model(), "Zindle Simulator");
    EXPECT_EQ(device->systemName(), name.sysname);
    EXPECT_EQ(device->systemVersion(), name.release);
    EXPECT_EQ(device->machine(), name.machine);
}

TEST_F(DeviceTest, IdentifierIsMadeOncePerDataFolderAndKeptThere) {
    auto device = Device::currentDevice();
    FileManager::setDataDirectory(folder("a"));
    // Folder "a" is never created by the test, so uniqueIdentifier has to make it before it can
    // store the file read below.
    auto first = device->uniqueIdentifier();
    ASSERT_TRUE(first);
    EXPECT_TRUE(Device::isValidIdentifier(*first)) << *first;
    EXPECT_EQ(device->uniqueIdentifier(), first);
    // The stored file holds the identifier followed by one newline; 100 is the most bytes read
    // back.
    EXPECT_EQ(FileManager::readFile(identifierFile("a"), 100), *first + "\n");

    FileManager::setDataDirectory(folder("b"));
    auto second = device->uniqueIdentifier();
    ASSERT_TRUE(second);
    // A different data folder has no stored file, so a new identifier is made there.
    EXPECT_NE(*second, *first);

    // Back in the first folder (as in a later run) the stored identifier is used again.
    FileManager::setDataDirectory(folder("a"));
    EXPECT_EQ(device->uniqueIdentifier(), first);
}

TEST_F(DeviceTest, ABrokenIdentifierFileIsReplaced) {
    // Five broken contents: empty, free text, 100000 bytes, a 40-character hex string, and 39
    // zeros followed by a NUL byte; each must be refused and overwritten.
    const std::string contents[] = {"", "not an identifier\n", std::string(100000, 'a'),
                                    "3F1C2D4E5A6B7C8D9E0F1A2B3C4D5E6F7A8B9C0D",
                                    std::string(39, '0') + std::string("\0", 1)};
    auto device = Device::currentDevice();
    int n = 0;
    for (const auto& text : contents) {
        SCOPED_TRACE(n);
        // Appended rather than "c" + to_string(): GCC 12 warns falsely on the latter
        // (-Wrestrict, GCC bug 105329).
        std::string name = "c";
        name += std::to_string(n++);
        FileManager::setDataDirectory(folder(name.c_str()));
        // Unlike the test above, the folder is made here, so that the broken file can exist before
        // the first call.
        ASSERT_TRUE(FileManager::createDirectory(folder(name.c_str())));
        ASSERT_TRUE(FileManager::writeFile(identifierFile(name.c_str()), text));
        auto id = device->uniqueIdentifier();
        ASSERT_TRUE(id);
        EXPECT_TRUE(Device::isValidIdentifier(*id));
        // The broken contents are gone and the file now holds the fresh identifier plus a newline.
        EXPECT_EQ(FileManager::readFile(identifierFile(name.c_str()), 100), *id + "\n");
    }
}

TEST_F(DeviceTest, SystemVersionCanBeSetAndItsMajorNumberRead) {
    auto device = Device::currentDevice();
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    const struct {
        const char* version;
        int major;
    } cases[] = {{"2.2.1", 2}, {"3.0", 3},  {"3", 3}, {"10.1", 10},
                 {"2", 2},     {"beta", 0}, {".5", 0}};
    for (const auto& c : cases) {
        device->setSystemVersion(c.version);
        EXPECT_EQ(device->systemVersion(), c.version);
        EXPECT_EQ(device->systemMajorVersion(), c.major) << c.version;
    }
    // An empty version drops the override, so systemVersion falls back to the uname release.
    device->setSystemVersion("");
    EXPECT_EQ(device->systemVersion(), name.release);
}
