/*
 * Loads a JSON script of ads and pages, checks it up front, and then serves it. nextAd() hands out
 * the ads in turn, page() answers scripted paths, and fault() tells which requests should fail and
 * how. checkPage() and checkFault() vet each page, so a bad page stops loading with a message that
 * names it. Every answer has {base} replaced by the request's base URL at answer time. After
 * fromText the ads and pages are only read; the ad counter is atomic and fault counts sit under
 * faultsMutex_.
 */
#include "tools/adserver/ScriptedAds.h"

#include "platform/foundation/Error.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace zindle::adserver {

namespace {

constexpr std::string_view kBase = "{base}";

// A page takes one of three forms: a fault page (has fault), a raw answer (has status but no
// fault), or anything else, which is served as given.
bool isFaultPage(const Value& page) {
    return page.isDictionary() && page.contains("fault");
}

bool isRawAnswer(const Value& page) {
    return page.isDictionary() && page.contains("status") && !isFaultPage(page);
}

bool isWholeNumber(const Value& value, double low, double high) {
    double number = value.doubleValue();
    // Booleans are turned away explicitly; 3.0 passes and 3.5 fails the floor test.
    return value.isNumber() && !value.isBool() && number >= low && number <= high &&
           number == std::floor(number);
}

} // namespace

std::shared_ptr<ScriptedAds> ScriptedAds::fromFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::string bytes = std::move(text).str();
    // An oversized file is refused after it is read but before it is parsed.
    if (bytes.size() > kMaximumFileSize) {
        error = path + " is larger than 64 MiB";
        return nullptr;
    }
    auto scripted = fromText(bytes, error);
    if (!scripted) {
        // Every parse or check message gets the path in front, as in "ads.json: empty file".
        error = path + ": " + error;
    }
    return scripted;
}

std::shared_ptr<ScriptedAds> ScriptedAds::fromText(std::string_view text, std::string& error) {
    // Whitespace-only text is refused with its own message before the scanner sees it.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        error = "empty file";
        return nullptr;
    }
    // The whole file must be one value: text after it is a mistake, not something to skip.
    JSONScanner scanner;
    scanner.setBytes(text);
    Error parseError;
    Value root;
    scanner.skipWhitespace();
    if (!scanner.hasData() || !scanner.scanJSONObject(&root, &parseError) || root.isNone()) {
        // A scan that fails without setting an error leaves the domain empty and gets the generic
        // message.
        error = parseError.domain().empty()
                    ? std::string("not JSON (no value at the start)")
                    : "not JSON (" + parseError.domain() + " " + std::to_string(parseError.code()) +
                          ": " + parseError.localizedDescription() + ")";
        return nullptr;
    }
    scanner.skipWhitespace();
    if (!scanner.isAtEnd()) {
        error = "not JSON (text after the value at byte " + std::to_string(scanner.scanLocation()) +
                ")";
        return nullptr;
    }
    Value ads;
    Value pages;
    // A bare array is the ads alone, with no pages; an object may hold ads, pages, both or
    // neither, and any other key is refused.
    if (root.isArray()) {
        ads = root;
    } else if (root.isDictionary()) {
        for (const auto& key : root.keys()) {
            if (key != "ads" && key != "pages") {
                error = "unknown key \"" + key + "\" (expected \"ads\" and \"pages\")";
                return nullptr;
            }
        }
        ads = root["ads"];
        pages = root["pages"];
        if (!ads.isNone() && !ads.isArray()) {
            error = "\"ads\" must be an array";
            return nullptr;
        }
        if (!pages.isNone() && !pages.isDictionary()) {
            error = "\"pages\" must be an object";
            return nullptr;
        }
    } else {
        error = "expected an array of ads or an object with \"ads\" and \"pages\"";
        return nullptr;
    }

    std::shared_ptr<ScriptedAds> scripted(new ScriptedAds());
    // Each ad must be an object or a string; nothing deeper is checked, and the ads are served in
    // this order.
    for (size_t i = 0; i < ads.size(); ++i) {
        Value ad = ads[i];
        if (!ad.isDictionary() && !ad.isString()) {
            error = "ads[" + std::to_string(i) + "] is neither an object nor a string";
            return nullptr;
        }
        scripted->ads_.push_back(ad);
    }
    // The first bad page ends loading: for {"pages": {"x": ""}} the message is page "x": a path
    // must begin with "/".
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string key(pages.keyAt(i));
        Value page = pages.valueAt(i);
        if (auto problem = checkPage(key, page)) {
            error = "page \"" + key + "\": " + *problem;
            return nullptr;
        }
        scripted->pages_[key] = page;
    }
    return scripted;
}

std::optional<std::string> ScriptedAds::checkPage(const std::string& key, const Value& page) {
    if (key.empty() || key.front() != '/') {
        return "a path must begin with \"/\"";
    }
    if (isFaultPage(page)) {
        return checkFault(page);
    }
    // Strings, arrays and objects without status need no further check; only raw answers are
    // checked field by field below.
    if (page.isString() || page.isArray() || (page.isDictionary() && !isRawAnswer(page))) {
        return std::nullopt;
    }
    // Reached by raw answers and by numbers, booleans and null, and only the latter are refused
    // here.
    if (!page.isDictionary()) {
        return "must be an object, an array or a string";
    }
    Value status = page["status"];
    double code = status.doubleValue();
    // 404 passes; 404.5, 99 and 600 fail.
    if (!status.isNumber() || status.isBool() || !(code >= 100 && code <= 599) ||
        code != std::floor(code)) {
        return "\"status\" must be a whole number from 100 to 599";
    }
    for (const auto& field : page.keys()) {
        if (field != "status" && field != "type" && field != "body" && field != "headers") {
            return "unknown key \"" + field + "\" beside \"status\"";
        }
    }
    if (page.contains("type") && !page["type"].isString()) {
        return "\"type\" must be a string";
    }
    if (page.contains("body") && !page["body"].isString()) {
        return "\"body\" must be a string";
    }
    if (Value headers = page["headers"]; !headers.isNone()) {
        if (!headers.isDictionary()) {
            return "\"headers\" must be an object of strings";
        }
        for (size_t i = 0; i < headers.size(); ++i) {
            std::string_view name = headers.keyAt(i);
            std::string_view value = headers.valueAt(i).string();
            // Header names may not hold a colon, CR or LF, and values no CR or LF, so each
            // scripted header stays one header line; a non-string value also fails.
            bool clean = !name.empty() && headers.valueAt(i).isString() &&
                         name.find_first_of(":\r\n") == std::string_view::npos &&
                         value.find_first_of("\r\n") == std::string_view::npos;
            if (!clean) {
                return "\"headers\" must be an object of strings without line breaks";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ScriptedAds::checkFault(const Value& page) {
    auto mode = parseFaultMode(page["fault"].string());
    // A name that parses to FaultMode::None is refused just like an unknown name.
    if (!page["fault"].isString() || !mode || *mode == FaultMode::None) {
        return std::string("\"fault\" must be one of: ") + faultModeList();
    }
    for (const auto& field : page.keys()) {
        if (field != "fault" && field != "seconds" && field != "status" && field != "body" &&
            field != "type" && field != "times" && field != "after") {
            return "unknown key \"" + field + "\" beside \"fault\"";
        }
    }
    // Unlike status, times and after, seconds may be fractional, such as 0.5.
    if (page.contains("seconds") &&
        !(page["seconds"].isNumber() && !page["seconds"].isBool() &&
          page["seconds"].doubleValue() >= 0 && page["seconds"].doubleValue() <= 3600)) {
        return "\"seconds\" must be a number from 0 to 3600";
    }
    if (page.contains("status") && !isWholeNumber(page["status"], 100, 599)) {
        return "\"status\" must be a whole number from 100 to 599";
    }
    // The 1e9 ceilings keep times and after within an int, since fault() reads them with
    // intValue().
    if (page.contains("times") && !isWholeNumber(page["times"], 1, 1e9)) {
        return "\"times\" must be a whole number of at least 1";
    }
    if (page.contains("after") && !isWholeNumber(page["after"], 0, 1e9)) {
        return "\"after\" must be a whole number of at least 0";
    }
    if (page.contains("type") && !page["type"].isString()) {
        return "\"type\" must be a string";
    }
    if (page.contains("body") && !page["body"].isString()) {
        return "\"body\" must be a string";
    }
    return std::nullopt;
}

std::string ScriptedAds::withBase(std::string_view text, std::string_view base) {
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(kBase, at)) != std::string_view::npos;
         at = found + kBase.size()) {
        out.append(text.substr(at, found - at));
        out.append(base);
    }
    out.append(text.substr(at));
    return out;
}

// Walks arrays and objects recursively, keys included; strings without {base} and all non-string
// scalars come back unchanged.
Value ScriptedAds::withBase(const Value& value, std::string_view base) {
    if (value.isString()) {
        return value.string().find(kBase) == std::string_view::npos
                   ? value
                   : Value::string(withBase(value.string(), base));
    }
    if (value.isArray()) {
        std::vector<Value> items;
        for (const Value& item : value.items()) {
            items.push_back(withBase(item, base));
        }
        return Value::array(items);
    }
    if (value.isDictionary()) {
        std::vector<std::pair<std::string, Value>> entries;
        for (size_t i = 0; i < value.size(); ++i) {
            entries.emplace_back(withBase(value.keyAt(i), base), withBase(value.valueAt(i), base));
        }
        return Value::dictionary(entries);
    }
    return value;
}

ScriptedAds::Answer ScriptedAds::answerFor(const Value& value, std::string_view base,
                                           bool stringIsHTML) {
    Answer answer;
    if (value.isString()) {
        // A string goes out as it stands: as HTML when it is a page, as JSON when it is an ad,
        // because nextAd passes false.
        answer.contentType = stringIsHTML ? "text/html; charset=utf-8" : "application/json";
        answer.body = withBase(value.string(), base);
    } else if (isRawAnswer(value)) {
        answer.status = value["status"].intValue();
        answer.contentType =
            value.contains("type") ? value["type"].str() : std::string("text/plain");
        answer.body = withBase(value["body"].string(), base);
        Value headers = value["headers"];
        for (size_t i = 0; i < headers.size(); ++i) {
            answer.headers.emplace_back(std::string(headers.keyAt(i)),
                                        withBase(headers.valueAt(i).string(), base));
        }
    } else {
        answer.contentType = "application/json";
        answer.body = JSONSerializer::serializer()->serializeObject(withBase(value, base));
    }
    return answer;
}

ScriptedAds::Answer ScriptedAds::nextAd(std::string_view base) {
    if (ads_.empty()) {
        return {.status = 404, .contentType = "text/plain", .body = "no ads", .headers = {}};
    }
    // fetch_add lets concurrent requests share one counter without a lock: with three ads, calls
    // get indexes 0, 1, 2, 0 and so on.
    size_t index = next_.fetch_add(1) % ads_.size();
    return answerFor(ads_[index], base, false);
}

const Value* ScriptedAds::findPage(std::string_view target) const {
    // The full target with its query is tried first, then the path before "?": /ad?x=1 matches a
    // page "/ad?x=1" before a page "/ad".
    auto exact = pages_.find(target);
    if (exact == pages_.end()) {
        exact = pages_.find(target.substr(0, target.find('?')));
    }
    return exact == pages_.end() ? nullptr : &exact->second;
}

std::optional<ScriptedAds::Answer> ScriptedAds::page(std::string_view target,
                                                     std::string_view base) const {
    const Value* found = findPage(target);
    // Fault pages are left to fault(), so nullopt means there is no ordinary page for this target.
    if (!found || isFaultPage(*found)) {
        return std::nullopt;
    }
    return answerFor(*found, base, true);
}

bool ScriptedAds::usesFault(FaultMode mode) const {
    for (const auto& [target, page] : pages_) {
        // True when any page names that mode, whatever its times and after.
        if (isFaultPage(page) && parseFaultMode(page["fault"].string()) == mode) {
            return true;
        }
    }
    return false;
}

// Unlike fault(), this neither counts the request nor applies times and after, so it can be true
// for a request that fault() lets pass.
bool ScriptedAds::hasFault(std::string_view target) const {
    const Value* found = findPage(target);
    return found && isFaultPage(*found);
}

std::optional<Fault> ScriptedAds::fault(std::string_view target, std::string_view base) {
    const Value* found = findPage(target);
    if (!found || !isFaultPage(*found)) {
        return std::nullopt;
    }
    const Value& page = *found;
    // Pages without times or after fault on every request and keep no count.
    if (page.contains("times") || page.contains("after")) {
        std::lock_guard lock(faultsMutex_);
        // Counts are kept per page, by its address in pages_, which is filled only in fromText.
        // Every matching request counts, faulted or not.
        int& seen = faultsUsed_[found];
        ++seen;
        const int after = page["after"].intValue();
        // With after 2 and times 3, requests 1 and 2 pass, 3 to 5 fault, and 6 on pass again;
        // without times, every request after the first after ones faults.
        const bool faulted =
            seen > after && (!page.contains("times") || seen <= after + page["times"].intValue());
        if (!faulted) {
            return std::nullopt;
        }
    }
    Fault fault;
    // checkFault already required a name that parses to a mode other than None.
    fault.mode = parseFaultMode(page["fault"].string()).value_or(FaultMode::None);
    // Fields the page leaves out keep Fault's defaults, and the body gets {base} replaced like
    // every answer.
    if (page.contains("seconds")) {
        fault.seconds = page["seconds"].doubleValue();
    }
    if (page.contains("status")) {
        fault.status = page["status"].intValue();
    }
    if (page.contains("body")) {
        fault.body = withBase(page["body"].string(), base);
    }
    if (page.contains("type")) {
        fault.contentType = page["type"].str();
    }
    return fault;
}

} // namespace zindle::adserver
