#pragma once
// SearchSuggestions: the suggestion endpoint of the search ads (/suggest?ad=ID&query=TEXT,
// the ad's "suggestion_url" with the typed text appended). Answers {"data": [...]}: a few
// suggestions that begin with the text, none for an empty text. Each request logs the query
// as the server decoded it ("suggest query=\"...\"", non-ASCII bytes as \xNN), so a test can
// tell whether what was typed arrived unchanged. The query "slow" is answered only after
// kSlowSeconds, for tests of answers that arrive late.
//
//   SearchSuggestions::install(server, log);
//   SearchSuggestions::suggestionsFor("will i");  // ["will i", "will i tomorrow", ...]

#include "platform/foundation/Value.h"
#include "tools/adserver/RequestLog.h"

#include <httplib.h>

#include <string_view>

namespace zindle::adserver {

class SearchSuggestions {
public:
    static constexpr size_t kMaximumQuery = 200;
    static constexpr const char* kSlowQuery = "slow";
    static constexpr double kSlowSeconds = 1.5;
    // An array of strings (the text cut at kMaximumQuery bytes).
    static Value suggestionsFor(std::string_view text);
    // The log line of a query.
    static std::string logLine(std::string_view query);
    static void install(httplib::Server& server, RequestLog& log);
};

} // namespace zindle::adserver
