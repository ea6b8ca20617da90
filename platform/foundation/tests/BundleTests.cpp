/*
 * Tests the main bundle: its info dictionary, where its resource folder comes from, and how
 * resource names become paths. Bundle::main() is state shared between tests, so each test that
 * changes it ends with Bundle::resetMain, which restores the default dictionary and makes the next
 * main() build the bundle again.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace zindle;

TEST(Bundle, InfoDictionaryDefaultsAndOverrides) {
    Bundle::resetMain();
    auto main = Bundle::main();
    // main() hands back the same shared bundle on each call until a reset.
    EXPECT_EQ(main, Bundle::main());
    EXPECT_EQ(main->bundleIdentifier(), "com.zindle.app");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleName").str(), "Zindle");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleDisplayName").str(), "Zindle");
    EXPECT_FALSE(main->resourcePath().empty());

    // A test bundle may lack keys entirely.
    Bundle::setMainInfoDictionary(
        Value::dictionary({{"CFBundleIdentifier", Value::string("org.example.test")}}));
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "org.example.test");
    // A key absent from the dictionary reads as None, not as an empty string.
    EXPECT_TRUE(Bundle::main()->objectForInfoDictionaryKey("CFBundleName").isNone());
    Bundle::resetMain();
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.zindle.app");
}

TEST(Bundle, FindsResourcesOnlyInsideItsFolder) {
    TemporaryDirectory tmp;
    ASSERT_TRUE(FileManager::createDirectory(tmp / "res/img"));
    ASSERT_TRUE(FileManager::writeFile(tmp / "res/1.png", "png"));
    ASSERT_TRUE(FileManager::writeFile(tmp / "res/BallView", "layout"));
    ASSERT_TRUE(FileManager::writeFile(tmp / "res/img/icon.png", "png"));
    ASSERT_TRUE(FileManager::writeFile(tmp / "secret.png", "outside"));
    Bundle::setMainResourcePath(tmp / "res");
    auto bundle = Bundle::main();
    EXPECT_EQ(bundle->resourcePath(), tmp / "res");
    EXPECT_EQ(bundle->pathForResource("1", "png"), tmp / "res/1.png");
    // The type may be given with or without its leading dot, and an empty type looks the name up
    // as it stands.
    EXPECT_EQ(bundle->pathForResource("1", ".png"), tmp / "res/1.png");
    EXPECT_EQ(bundle->pathForResource("BallView", ""), tmp / "res/BallView");
    EXPECT_EQ(bundle->pathForResource("img/icon", "png"), tmp / "res/img/icon.png");
    for (auto [name, type] :
         std::initializer_list<std::pair<const char*, const char*>>{{"2", "png"}, // missing
                                                                    {"img", ""},  // a folder
                                                                    {"../secret", "png"}, // outside
                                                                    {"img/../../secret", "png"},
                                                                    {"/etc/passwd", ""},
                                                                    {"", ""},
                                                                    {"img//icon", "png"}}) {
        // Each of these yields no path: a missing file, a folder, a name that climbs out with ..,
        // an absolute path, an empty name, and an empty path component.
        EXPECT_EQ(bundle->pathForResource(name, type), std::nullopt) << name;
    }
    Bundle::resetMain();
}

TEST(Bundle, ResourcesFolderFromTheEnvironment) {
    TemporaryDirectory tmp;
    Bundle::resetMain();
    ::setenv("ZINDLE_RESOURCES", tmp.path().c_str(), 1);
    // The variable is read only when the main bundle is rebuilt, hence a reset after setting it
    // and again after unsetting it.
    Bundle::resetMain();
    EXPECT_EQ(Bundle::main()->resourcePath(), tmp.path());
    ::unsetenv("ZINDLE_RESOURCES");
    Bundle::resetMain();
    EXPECT_NE(Bundle::main()->resourcePath(), tmp.path());
}
