/*
 * Tests UserLocale: how tags are normalized or refused, LC_ALL and LANG lookup, and how
 * installDefaults fills the standard user defaults. The defaults fixture uses a fresh temporary
 * data folder and saves and unsets LC_ALL and LANG, restoring them afterwards. restart() drops the
 * cached standard defaults so that they are read again from disk.
 */
#include "platform/device/UserLocale.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace zindle;

// Hyphens become underscores and case is fixed ("FR_fr" gives "fr_FR"). Anything from '.' or '@'
// is dropped. C and POSIX are refused, as are path characters, empty segments, a one-letter or
// non-letter language, spaces, and five segments. Three segments such as zh-Hans-CN are kept.
TEST(UserLocale, TagTable) {
    struct Case {
        const char* tag;
        const char* identifier; // nullptr: refused
        const char* language;
    };
    const Case cases[] = {
        {"de", "de", "de"},
        {"en_GB", "en_GB", "en"},
        {"en-gb", "en_GB", "en"},
        {"pt_BR.UTF-8", "pt_BR", "pt"},
        {"ca_ES@valencia", "ca_ES", "ca"},
        {"zh-Hans-CN", "zh_Hans_CN", "zh"},
        {"FR_fr.ISO-8859-1", "fr_FR", "fr"},
        {"ast_ES", "ast_ES", "ast"},
        {"es_419", "es_419", "es"},
        {"C", nullptr, nullptr},
        {"POSIX", nullptr, nullptr},
        {"C.UTF-8", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"e", nullptr, nullptr},
        {"../../etc", nullptr, nullptr},
        {"en/../x", nullptr, nullptr},
        {"en_", nullptr, nullptr},
        {"en__GB", nullptr, nullptr},
        {"e1", nullptr, nullptr},
        {"en_G B", nullptr, nullptr},
        {"de_DE_x_y_z", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        auto locale = UserLocale::fromTag(c.tag);
        // A locale must exist exactly when the row gives an identifier.
        ASSERT_EQ(locale.has_value(), c.identifier != nullptr);
        if (locale) {
            EXPECT_EQ(locale->identifier(), c.identifier);
            EXPECT_EQ(locale->languageCode(), c.language);
        }
    }
    // A NUL inside the text ends nothing early: the whole is refused.
    EXPECT_FALSE(UserLocale::fromTag(std::string_view("en\0GB", 5)));
}

TEST(UserLocale, EnvironmentPrefersLcAllOverLang) {
    const char* savedAll = std::getenv("LC_ALL");
    const char* savedLang = std::getenv("LANG");
    // The values are copied into strings before setenv runs, because setenv may overwrite the
    // storage behind the getenv pointers.
    std::string keepAll = savedAll ? savedAll : "", keepLang = savedLang ? savedLang : "";

    setenv("LANG", "fr_FR.UTF-8", 1);
    unsetenv("LC_ALL");
    // With LC_ALL unset, LANG decides.
    EXPECT_EQ(UserLocale::fromEnvironment()->identifier(), "fr_FR");
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    EXPECT_EQ(UserLocale::fromEnvironment()->identifier(), "de_AT");
    setenv("LC_ALL", "C", 1);
    // A refused LC_ALL gives no locale at all; it does not fall back to the valid LANG.
    EXPECT_FALSE(UserLocale::fromEnvironment());
    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_FALSE(UserLocale::fromEnvironment());

    // Puts back the caller's environment, or unsets the variables that were unset before.
    savedAll ? setenv("LC_ALL", keepAll.c_str(), 1) : unsetenv("LC_ALL");
    savedLang ? setenv("LANG", keepLang.c_str(), 1) : unsetenv("LANG");
}

namespace {

// The standard user defaults in a fresh data folder, with LANG/LC_ALL under the test's control.
class UserLocaleDefaults : public ::testing::Test {
protected:
    // Each test gets a fresh data folder, so the standard defaults start empty.
    void SetUp() override {
        char pattern[] = "/tmp/zindle-locale-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        FileManager::setDataDirectory(root);
        UserDefaults::resetStandard();
        for (const char* name : {"LC_ALL", "LANG"}) {
            const char* value = std::getenv(name);
            // nullopt records that the variable was unset, so TearDown unsets it again rather than
            // setting it empty.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        }
        UserDefaults::resetStandard();
        FileManager::setDataDirectory("");
        FileManager::removeItem(root);
    }
    // As a later start of the program sees it.
    std::shared_ptr<UserDefaults> restart() {
        // Dropping the shared instance makes standard() build a new one from what is stored in the
        // data folder.
        UserDefaults::resetStandard();
        return UserDefaults::standard();
    }
    static std::string firstLanguage(const std::shared_ptr<UserDefaults>& d) {
        // at(0) throws when the languages array is empty, and the test then fails.
        return d->arrayForKey(UserLocale::kLanguagesKey).at(0).str();
    }

    std::string root;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

} // namespace

TEST_F(UserLocaleDefaults, FirstStartFillsFromEnvironmentAndLaterStartsKeepIt) {
    setenv("LANG", "de_CH.UTF-8", 1);
    // No argument, so the environment is used on this first start.
    UserLocale::installDefaults(std::nullopt);
    auto defaults = restart();
    // The locale goes under "AppleLocale", and "AppleLanguages" holds only its language code.
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "de_CH");
    EXPECT_EQ(defaults->arrayForKey("AppleLanguages"), Value::array({Value::string("de")}));

    setenv("LANG", "fr_FR.UTF-8", 1);
    UserLocale::installDefaults(std::nullopt);
    defaults = restart();
    // Settings already filled in are kept, so the changed LANG has no effect.
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "de_CH") << "the environment counts once";
    EXPECT_EQ(firstLanguage(defaults), "de");
}

TEST_F(UserLocaleDefaults, LangArgumentWinsAndABadOneIsIgnored) {
    setenv("LANG", "fr_FR.UTF-8", 1);
    // An argument overrides the environment's fr_FR.
    UserLocale::installDefaults(std::string("es_MX"));
    auto defaults = restart();
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "es_MX");
    EXPECT_EQ(firstLanguage(defaults), "es");

    // A refused argument writes nothing, so es_MX from the previous call remains.
    UserLocale::installDefaults(std::string("../../x")); // refused: settings stay
    defaults = restart();
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "es_MX");

    // The hyphen form is normalized to en_GB before it is stored.
    UserLocale::installDefaults(std::string("en-GB"));
    defaults = restart();
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "en_GB");
    EXPECT_EQ(firstLanguage(defaults), "en");
}

TEST_F(UserLocaleDefaults, NoLanguageAnywhereGivesEnglishAndBrokenSettingsAreRepaired) {
    // "C" yields no locale, so the fallback is en_US with language "en".
    setenv("LANG", "C", 1);
    UserLocale::installDefaults(std::nullopt);
    auto defaults = restart();
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "en_US");
    EXPECT_EQ(firstLanguage(defaults), "en");

    // A settings file whose languages are no array counts as not filled in.
    defaults->setInteger(7, "AppleLanguages");
    defaults->synchronize();
    setenv("LANG", "it_IT", 1);
    UserLocale::installDefaults(std::nullopt);
    defaults = restart();
    EXPECT_EQ(defaults->stringForKey("AppleLocale"), "it_IT");
    EXPECT_EQ(firstLanguage(defaults), "it");
}
