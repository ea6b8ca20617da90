/*
 * Turns locale text into a UserLocale and writes the chosen one into the standard user defaults.
 * fromTag() normalises one name and fromEnvironment() feeds it the first non-empty of LC_ALL and
 * LANG. installDefaults() tries, in order, a --lang value that parses, settings already stored,
 * the environment and then fallback(). It stores the identifier and a one-element languages array.
 */
#include "platform/device/UserLocale.h"

#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <vector>

namespace zindle {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

std::optional<UserLocale> UserLocale::fromTag(std::string_view tag) {
    // Everything from the first '.' or '@' goes, so "pt_BR.UTF-8@euro" is parsed as "pt_BR".
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Using <= lets a separator at either end, or two in a row, produce an empty part, which the
    // length checks then refuse: "en_" splits into "en" and "", and empty text gives one empty
    // part.
    while (start <= tag.size()) {
        size_t end = tag.find_first_of("_-", start);
        if (end == std::string_view::npos) {
            end = tag.size();
        }
        parts.push_back(tag.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty() || parts.size() > 4) {
        return std::nullopt;
    }
    const std::string_view language = parts[0];
    // "C" fails here as too short and "POSIX" as too long.
    if (language.size() < 2 || language.size() > 3) {
        return std::nullopt;
    }
    std::string code;
    for (char c : language) {
        if (!isAsciiLetter(c)) {
            return std::nullopt;
        }
        code.push_back(lower(c));
    }
    std::string identifier = code;
    // At most three parts may follow the language, each 2 to 8 letters or digits; "zh-hans-cn"
    // becomes "zh_Hans_CN" with code "zh".
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part.size() < 2 || part.size() > 8) {
            return std::nullopt;
        }
        identifier.push_back('_');
        for (size_t k = 0; k < part.size(); ++k) {
            const char c = part[k];
            if (!isAsciiLetter(c) && !isAsciiDigit(c)) {
                return std::nullopt;
            }
            // Regions are upper case ("GB"); scripts keep one capital ("Hans").
            identifier.push_back((part.size() == 2 || k == 0) ? upper(c) : lower(c));
        }
    }
    return UserLocale(identifier, code);
}

std::optional<UserLocale> UserLocale::fromEnvironment() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            // A set variable decides, even when it names no language ("C").
            return fromTag(value);
        }
    }
    return std::nullopt;
}

void UserLocale::installDefaults(const std::optional<std::string>& langArgument) {
    auto defaults = UserDefaults::standard();
    std::optional<UserLocale> chosen;
    if (langArgument) {
        chosen = fromTag(*langArgument);
    }
    if (!chosen) {
        const bool haveLocale = defaults->stringForKey(kLocaleKey).has_value();
        const bool haveLanguages = defaults->arrayForKey(kLanguagesKey).isArray();
        // Without a usable --lang, settings that are both present are kept as they are, so the
        // environment decides only when either one is missing.
        if (haveLocale && haveLanguages) {
            return;
        }
        chosen = fromEnvironment().value_or(fallback());
    }
    defaults->setString(chosen->identifier(), kLocaleKey);
    defaults->setObject(Value::array({Value::string(chosen->languageCode())}), kLanguagesKey);
    defaults->synchronize();
}

} // namespace zindle
