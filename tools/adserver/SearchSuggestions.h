#pragma once
// SearchSuggestions: the suggestion endpoint of the search ads (/suggest?ad=ID&query=TEXT,
// the ad's "suggestion_url" with the typed text appended). Answers {"data": [...]}: a few
// suggestions that begin with the text, none for an empty text.
//
//   SearchSuggestions::install(server);
//   SearchSuggestions::suggestionsFor("will i");  // ["will i", "will i win", ...]

#include "platform/foundation/Value.h"

#include <httplib.h>

#include <string_view>

namespace zindle::adserver {

class SearchSuggestions {
public:
    static constexpr size_t kMaximumQuery = 200;
    // An array of strings (the text cut at kMaximumQuery bytes).
    static Value suggestionsFor(std::string_view text);
    static void install(httplib::Server& server);
};

} // namespace zindle::adserver
