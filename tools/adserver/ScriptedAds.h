#pragma once
// ScriptedAds: the answers of `adnet-server --ads FILE`, for tests. FILE is JSON: an array of
// ad answers, or {"ads": [...], "pages": {...}}. /ad_source.php serves the ads in order and
// then from the start again; an ad that is a string is sent as the raw body (a broken answer
// on purpose). "pages" maps a path to its answer: a key with a query matches that exact
// request target, a key without one matches the path with any query. A page that is a JSON
// object or array is sent as JSON, a string as HTML, and an object with a "status" as given:
// {"status": N, "type": "...", "body": "...", "headers": {"Name": "value"}}. Pages come before
// every built-in route. A page {"fault": MODE, ...} answers its path wrongly on purpose (see
// FaultMode) and takes "seconds" (slow), "status" (status), "body" and "type" (what the fault
// sends half of, instead of what the path serves), "after" (the first N requests are served as
// usual) and "times" (only N requests are faulted; later ones get the built-in route). The text
// {base} in any string stands for http://127.0.0.1:PORT.
//
//   std::string error;
//   auto scripted = ScriptedAds::fromFile("answers.json", error);   // nullptr + error
//   ScriptedAds::Answer next = scripted->nextAd("http://127.0.0.1:8080");

#include "platform/foundation/Value.h"
#include "tools/adserver/FaultMode.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle::adserver {

class ScriptedAds {
public:
    static constexpr size_t kMaximumFileSize = 64 * 1024 * 1024;

    struct Answer {
        int status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // The parsed file, or nullptr with a message in error.
    static std::shared_ptr<ScriptedAds> fromFile(const std::string& path, std::string& error);
    static std::shared_ptr<ScriptedAds> fromText(std::string_view text, std::string& error);

    bool hasAds() const { return !ads_.empty(); }
    size_t adCount() const { return ads_.size(); }
    // The next ad answer in order, wrapping around; safe from several threads.
    Answer nextAd(std::string_view base);
    // The page for a request target (path and query as sent), or none; a fault page is none
    // here (see fault()).
    std::optional<Answer> page(std::string_view target, std::string_view base) const;
    // Whether any fault page uses the mode.
    bool usesFault(FaultMode mode) const;
    // Whether a fault page matches the target, used up or not.
    bool hasFault(std::string_view target) const;
    // The fault for a request target, counted as used; none when no fault page matches or
    // its "times" are used up. Safe from several threads.
    std::optional<Fault> fault(std::string_view target, std::string_view base);

    // Every "{base}" in the strings of a value (keys included) replaced.
    static Value withBase(const Value& value, std::string_view base);
    static std::string withBase(std::string_view text, std::string_view base);

private:
    ScriptedAds() = default;
    static std::optional<std::string> checkPage(const std::string& key, const Value& page);
    static std::optional<std::string> checkFault(const Value& page);
    const Value* findPage(std::string_view target) const;
    static Answer answerFor(const Value& value, std::string_view base, bool stringIsHTML);

    std::vector<Value> ads_;
    std::map<std::string, Value, std::less<>> pages_;
    std::atomic<size_t> next_ = 0;
    std::mutex faultsMutex_;
    std::map<const Value*, int> faultsUsed_; // per counted fault page, the requests it has seen
};

} // namespace zindle::adserver
