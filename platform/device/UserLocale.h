#pragma once
// UserLocale: the user's locale ("en_GB") and preferred language ("en"), as the settings
// "AppleLocale" (a string) and "AppleLanguages" (an array of language codes, preferred first)
// in the standard user defaults hold them. At start-up the simulator calls installDefaults():
// a `--lang` value, when given, sets both; otherwise they are filled once, at the first start,
// from the environment (LC_ALL, then LANG), or "en_US" / ["en"] when it names no language.
//
//   UserLocale::fromTag("de_DE.UTF-8")->identifier();   // "de_DE", languageCode() "de"

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class UserLocale {
public:
    static constexpr const char* kLocaleKey = "AppleLocale";
    static constexpr const char* kLanguagesKey = "AppleLanguages";

    // A POSIX locale name or language tag: "de", "en_GB", "en-GB", "pt_BR.UTF-8@euro". The
    // encoding and modifier are dropped, "-" becomes "_", the language is lower-cased and a
    // two-letter region upper-cased. None for "C", "POSIX", empty text, or anything that is not
    // a 2- or 3-letter language followed by short letter/digit parts.
    static std::optional<UserLocale> fromTag(std::string_view tag);
    // From LC_ALL, else LANG; none when neither names a language.
    static std::optional<UserLocale> fromEnvironment();
    static UserLocale fallback() { return UserLocale("en_US", "en"); }

    // Writes the settings to the standard user defaults as described above and synchronizes.
    // A `--lang` value that does not parse is ignored (the environment rule applies).
    static void installDefaults(const std::optional<std::string>& langArgument);

    const std::string& identifier() const { return identifier_; }
    const std::string& languageCode() const { return languageCode_; }

private:
    UserLocale(std::string identifier, std::string languageCode)
        : identifier_(std::move(identifier)), languageCode_(std::move(languageCode)) {}

    std::string identifier_;
    std::string languageCode_;
};

} // namespace zindle
