#pragma once
// StringsTables: the ad client's user-interface texts in English, German, French and Spanish,
// served as text-form strings tables ("key" = "value"; one entry a line). The keys are the
// English texts the ad client looks up; the English table maps each to itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

class StringsTables {
public:
    static const std::vector<std::string>& keys();
    static const std::vector<std::string>& languages();
    // The table for a language, or none when there is no table for it.
    static std::optional<std::string> tableForLanguage(std::string_view language);
    // A text quoted for a strings table.
    static std::string quoted(std::string_view text);
};

} // namespace zindle::adserver
