#include "tools/adserver/SearchSuggestions.h"

#include "json/JSONSerializer.h"

namespace zindle::adserver {

Value SearchSuggestions::suggestionsFor(std::string_view text) {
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

void SearchSuggestions::install(httplib::Server& server) {
    server.Get("/suggest", [](const httplib::Request& request, httplib::Response& response) {
        Value answer =
            Value::dictionary({{"data", suggestionsFor(request.get_param_value("query"))}});
        response.set_content(JSONSerializer::serializer()->serializeObject(answer),
                             "application/json");
    });
}

} // namespace zindle::adserver
