/*
 * Builds and serves the /suggest answers. install registers a GET handler that logs the decoded
 * query and holds back the slow query. It then wraps the array from suggestionsFor in {"data":
 * ...} and sends it as JSON.
 */
#include "tools/adserver/SearchSuggestions.h"

#include "json/JSONSerializer.h"

#include <chrono>
#include <thread>

namespace zindle::adserver {

Value SearchSuggestions::suggestionsFor(std::string_view text) {
    // The cut is by bytes, so a 250-byte text keeps only its first 200 bytes, and every suggestion
    // begins with those.
    std::string query(text.substr(0, kMaximumQuery));
    if (query.empty()) {
        return Value::array({});
    }
    std::vector<Value> items;
    items.push_back(Value::string(query));
    for (const char* ending : {" tomorrow", " or not", " answers", " meaning"}) {
        items.push_back(Value::string(query + ending));
    }
    return Value::array(items);
}

std::string SearchSuggestions::logLine(std::string_view query) {
    // The printable limit is four times kMaximumQuery, room for every byte of a full-length query
    // to appear as a four-character \xNN escape.
    return "suggest query=\"" + RequestLog::printable(query, kMaximumQuery * 4, true) + "\"";
}

void SearchSuggestions::install(httplib::Server& server, RequestLog& log) {
    server.Get("/suggest", [&log](const httplib::Request& request, httplib::Response& response) {
        const std::string query = request.get_param_value("query");
        log.line(logLine(query));
        if (query == kSlowQuery) {
            // The sleep holds this request's handler for kSlowSeconds (1.5 s) before answering, so
            // a test can type on past "slow" and see its answer arrive late.
            std::this_thread::sleep_for(std::chrono::duration<double>(kSlowSeconds));
        }
        Value answer = Value::dictionary({{"data", suggestionsFor(query)}});
        response.set_content(JSONSerializer::serializer()->serializeObject(answer),
                             "application/json");
    });
}

} // namespace zindle::adserver
