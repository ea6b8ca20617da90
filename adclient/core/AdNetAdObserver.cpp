/*
 * Keeps the process's one observer in a mutex-guarded registry, with an atomic flag that mirrors
 * whether one is set, and turns answers, downloads and errors into reasons worded for people.
 * attach writes the flag and the observer under the same lock. isAttached reads only the flag,
 * without the lock; attached() takes the lock to hand out a shared reference to the observer.
 */
#include "adclient/core/AdNetAdObserver.h"

#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <mutex>

namespace zindle {

// Written only inside attach, under the registry's mutex, and read relaxed by isAttached.
std::atomic<bool> AdNetAdObserver::attachedFlag_{false};

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<AdNetAdObserver> observer;
};

// A function-local static, so the registry exists on first use, whatever order static objects in
// other files are initialized in.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The kind of a value for keyProblem's wording. Numbers holding a boolean read as "a boolean"; a
// type outside the switch falls through to "a value".
const char* typeName(const Value& value) {
    switch (value.type()) {
    case Value::Type::None:
        return "nothing";
    case Value::Type::Null:
        return "null";
    case Value::Type::Number:
        return value.isBool() ? "a boolean" : "a number";
    case Value::Type::String:
        return "text";
    case Value::Type::Array:
        return "an array";
    case Value::Type::Dictionary:
        return "an object";
    case Value::Type::Data:
        return "data";
    case Value::Type::Date:
        return "a date";
    }
    return "a value";
}

} // namespace

const char* AdNetAdObserver::stepName(Step step) {
    switch (step) {
    case Step::Icons:
        return "icons";
    case Step::Request:
        return "request";
    case Step::Parse:
        return "parse";
    case Step::Pictures:
        return "pictures";
    case Step::Assets:
        return "assets";
    case Step::FirstDrawing:
        return "first drawing";
    }
    return "step";
}

void AdNetAdObserver::attach(std::shared_ptr<AdNetAdObserver> observer) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The flag follows whether the new observer is non-null, so attach(nullptr) clears both flag
    // and observer.
    attachedFlag_.store(observer != nullptr, std::memory_order_relaxed);
    r.observer = std::move(observer);
}

std::shared_ptr<AdNetAdObserver> AdNetAdObserver::attached() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.observer;
}

std::string AdNetAdObserver::keyProblem(const Value& answer, std::string_view key) {
    const std::string name = "key \"" + std::string(key) + "\"";
    // Checks run in order: not a dictionary, key absent, then text. Example: answer {"6": 3} and
    // key "6" give "key \"6\" is a number, not text".
    if (!answer.isDictionary()) {
        return "the answer is no JSON object";
    }
    Value value = answer[key];
    if (value.isNone()) {
        return name + " is missing";
    }
    if (value.isString()) {
        return "";
    }
    return name + " is " + typeName(value) + ", not text";
}

std::string AdNetAdObserver::downloadProblem(const AdNetURLDownload& download) {
    const auto& error = download.error();
    if (!error) {
        return "no error";
    }
    // URL, connection and status codes get fixed wording. Any other code is described by the
    // transfer error's code and description, when there is one.
    switch (error->code()) {
    case AdNetURLDownload::kErrorBadURL:
        return "no usable URL";
    case AdNetURLDownload::kErrorCannotConnect:
        return "no connection could be made";
    case AdNetURLDownload::kErrorHTTPStatus:
        return "status " + std::to_string(download.statusCode());
    default:
        break;
    }
    if (const auto& transfer = download.transferError()) {
        return "transfer error " + std::to_string(transfer->code()) + " (" +
               transfer->localizedDescription() + ")";
    }
    return "transfer error";
}

std::string AdNetAdObserver::errorProblem(const Error& error) {
    std::string text;
    // Only codes of the download domain are reworded; any other error keeps its own localized
    // description. Both get the domain and code appended in parentheses.
    if (error.domain() == AdNetURLDownload::kErrorDomain) {
        switch (error.code()) {
        case AdNetURLDownload::kErrorBadURL:
            text = "a download had no usable URL";
            break;
        case AdNetURLDownload::kErrorCannotConnect:
            text = "a download could not connect";
            break;
        case AdNetURLDownload::kErrorHTTPStatus:
            text = "a download was answered with status 400 or above";
            break;
        default:
            text = "a download's transfer failed";
            break;
        }
    } else {
        text = error.localizedDescription();
    }
    return text + " (" + error.domain() + " " + std::to_string(error.code()) + ")";
}

} // namespace zindle
