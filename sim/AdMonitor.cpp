/*
 * Records what each ad did: each ad-client callback finds or makes the ad's Record through
 * recordFor, fills in its part (request, answer, downloads, steps, pixels, clicks, outcome), then
 * calls changed so onChange can redraw. Records stay in first-seen order, at most kMaximumAds of
 * them, the oldest dropped first, and are matched to their ad by weak-pointer ownership, so a
 * record outlives its ad. report turns them into Values newest first through describe, and write
 * saves that report as pretty JSON.
 */
#include "sim/AdMonitor.h"

#include "adclient/core/AdNetAd.h"
#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UTF8.h"
#include "sim/PrettyJSON.h"

#include <cstdio>
#include <fstream>

namespace zindle {

namespace {

// Dictionary markup makes the ad "flex" whatever its medium; an unlisted medium shows as its
// number, for example "kind 7".
std::string kindName(const AdNetAd& ad) {
    if (ad.markup().isDictionary()) {
        return "flex";
    }
    switch (ad.medium()) {
    case AdNetAd::ClassicAd:
        return "classic";
    case AdNetAd::PictureBanner:
        return "picture banner";
    case AdNetAd::SearchAd:
        return "search";
    default:
        return "kind " + std::to_string(ad.medium());
    }
}

// adDidFailToLoad matches the names "click" and "pixel" made here, so renaming them changes which
// downloads a failed load cancels; an unlisted identifier "x" gives "browser icon x".
std::string purposeOf(const AdNetAd& ad, const std::optional<std::string>& identifier) {
    if (!identifier) {
        switch (ad.state()) {
        case AdNetAd::AwaitingResponse:
            return "ad request";
        case AdNetAd::Clicking:
            return "click";
        default:
            return "download";
        }
    }
    const std::string& name = *identifier;
    if (name == "userImage") {
        return "picture";
    }
    if (name == "actionIcon") {
        return "action icon";
    }
    if (name == "accountingPixel") {
        return "impression pixel";
    }
    if (name == "trackingPixel") {
        return "tracking pixel";
    }
    return "browser icon " + name;
}

// An absent text becomes JSON null, not an empty string.
Value optionalString(const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value::null();
}

// An absent body gives an empty string; otherwise the body is cut and escaped like every shown
// body.
std::string textOf(const std::optional<std::vector<uint8_t>>& body) {
    return body ? AdMonitor::printable(*body, AdMonitor::kMaximumBodyShown) : std::string();
}

} // namespace

// One instance, made on first call; every caller shares it for the program's life.
std::shared_ptr<AdMonitor> AdMonitor::shared() {
    static std::shared_ptr<AdMonitor> instance = std::make_shared<AdMonitor>();
    return instance;
}

// Copies whole valid UTF-8 sequences, writes each byte that starts none as \xNN, and stops with
// "..." once the output (not the input) reaches the limit, so the last piece may run past it.
// Bytes 'a', 0xff, 'b' with limit 2: "a" (size 1), then "\xff" (size 5), then size 5 is at least
// 2, giving "a\xff...".
std::string AdMonitor::printable(const std::vector<uint8_t>& bytes, size_t limit) {
    std::string out;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    while (p < end) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const size_t length = UTF8::sequenceLength(p, end);
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(*p));
            out += escaped;
            ++p;
        } else {
            out.append(p, length);
            p += length;
        }
    }
    return out;
}

// Records go, but ad and download numbering continue from where they were.
void AdMonitor::clear() {
    ads_.clear();
    changed();
}

// Searches newest first; two weak pointers with neither ordered before the other share one owner,
// which still holds after the ad is gone.
AdMonitor::Record& AdMonitor::recordFor(const AdNetAd& ad) {
    std::weak_ptr<const AdNetAd> key = ad.weak_from_this();
    for (auto it = ads_.rbegin(); it != ads_.rend(); ++it) {
        if (!it->ad.owner_before(key) && !key.owner_before(it->ad)) {
            return *it;
        }
    }
    // An ad first seen after it began (the inspector came later) gets a record all the same.
    if (ads_.size() >= kMaximumAds) {
        ads_.erase(ads_.begin());
    }
    Record record;
    record.ad = key;
    record.number = nextNumber_++;
    record.requestedAt = Clock::now();
    ads_.push_back(std::move(record));
    return ads_.back();
}

// Kind and action are noted only when the answer parsed as a JSON object; otherwise they stay
// unset and show as null.
void AdMonitor::noteContent(Record& record, const AdNetAd& ad) {
    if (!record.parsed || !record.answerIsObject) {
        return;
    }
    record.kind = kindName(ad);
    record.action = ad.action();
}

void AdMonitor::changed() {
    if (onChange) {
        onChange();
    }
}

// Makes the record now, so its requestedAt is the load's start.
void AdMonitor::adWillLoad(const AdNetAd& ad) {
    recordFor(ad);
    changed();
}

void AdMonitor::adDidStartDownload(const AdNetAd& ad, const AdNetURLDownload& download,
                                   const std::string& url,
                                   const std::optional<std::vector<uint8_t>>& body) {
    Record& record = recordFor(ad);
    Download entry;
    // adDownloadDidEnd finds this entry again by the download's address.
    entry.download = &download;
    entry.sequence = nextSequence_++;
    entry.purpose = purposeOf(ad, download.identifier());
    entry.method = body ? "POST" : "GET";
    entry.url = url;
    if (body) {
        entry.body = textOf(body);
    }
    record.downloads.push_back(std::move(entry));
    changed();
}

void AdMonitor::adDownloadDidEnd(const AdNetAd& ad, const AdNetURLDownload& download,
                                 bool succeeded) {
    Record& record = recordFor(ad);
    // Newest first, so a download object started twice closes its latest still-pending entry; with
    // no match nothing changes, but the change is still announced.
    for (auto it = record.downloads.rbegin(); it != record.downloads.rend(); ++it) {
        if (it->download == &download && it->result == "pending") {
            it->status = download.statusCode();
            it->bytes = download.data().size();
            it->result = succeeded ? "ok" : "failed: " + downloadProblem(download);
            break;
        }
    }
    changed();
}

void AdMonitor::adDidStartRequest(const AdNetAd& ad, const std::string& url,
                                  const std::optional<Parameters>& parameters) {
    Record& record = recordFor(ad);
    // A later request replaces the earlier address and parameters.
    record.requestURL = url;
    record.parameters = parameters;
    changed();
}

void AdMonitor::adDidReceiveAnswer(const AdNetAd& ad, int statusCode,
                                   const std::vector<uint8_t>& body) {
    Record& record = recordFor(ad);
    record.answered = true;
    record.answerStatus = statusCode;
    record.answerBytes = body.size();
    record.answerBody = printable(body, kMaximumBodyShown);
    changed();
}

void AdMonitor::adDidParseAnswer(const AdNetAd& ad, const Value& answer) {
    Record& record = recordFor(ad);
    record.parsed = true;
    record.answerIsObject = answer.isDictionary();
    // A parsed answer is kept only when the raw answer was small enough; describe reports the rest
    // as cut.
    if (record.answerBytes <= kMaximumAnswerParsedKept) {
        record.answer = answer;
    }
    changed();
}

void AdMonitor::adStepDidEnd(const AdNetAd& ad, Step step, double seconds) {
    // Steps keep arrival order. On FirstDrawing, onAdDrawn runs after onChange.
    recordFor(ad).steps.emplace_back(stepName(step), seconds);
    changed();
    if (step == Step::FirstDrawing) {
        ++adsDrawn_;
        if (onAdDrawn) {
            onAdDrawn();
        }
    }
}

void AdMonitor::adDidLoad(const AdNetAd& ad) {
    Record& record = recordFor(ad);
    record.outcome = "loaded";
    // A load after an earlier failure clears that failure's reason.
    record.reason.clear();
    noteContent(record, ad);
    changed();
}

void AdMonitor::adDidFailToLoad(const AdNetAd& ad, const std::string& reason) {
    Record& record = recordFor(ad);
    record.outcome = "failed";
    record.reason = reason;
    // A failed load cancels every download of the ad still under way.
    for (Download& download : record.downloads) {
        // Clicks and pixel downloads stay pending.
        if (download.result == "pending" && download.purpose != "click" &&
            download.purpose.find("pixel") == std::string::npos) {
            download.result = "cancelled";
        }
    }
    noteContent(record, ad);
    changed();
}

void AdMonitor::adDidSendPixel(const AdNetAd& ad, const std::string& identifier,
                               const std::string& url) {
    recordFor(ad).pixels.emplace_back(identifier, url);
    changed();
}

void AdMonitor::adDidSendClick(const AdNetAd& ad, const std::string& url,
                               const std::optional<std::string>& body) {
    Click click;
    click.url = url;
    click.body = body;
    recordFor(ad).clicks.push_back(std::move(click));
    changed();
}

void AdMonitor::adDidReceiveClickAnswer(const AdNetAd& ad, int statusCode,
                                        const std::vector<uint8_t>& body,
                                        const std::string& failure) {
    Record& record = recordFor(ad);
    // The answer belongs to the oldest click still waiting for one.
    for (Click& click : record.clicks) {
        // When no click is waiting, the answer is dropped.
        if (!click.answered) {
            click.answered = true;
            click.status = statusCode;
            click.bytes = body.size();
            click.answerBody = printable(body, kMaximumBodyShown);
            click.failure = failure;
            break;
        }
    }
    changed();
}

// Builds the ad's Value with keys in a fixed order; request and answer are null until they happen.
Value AdMonitor::describe(const Record& record) {
    std::vector<std::pair<std::string, Value>> ad;
    ad.emplace_back("number", Value::integer(record.number));
    ad.emplace_back("requestedAt", Value::number(record.requestedAt));
    ad.emplace_back("requestedAtText",
                    Value::string(Date(record.requestedAt).format("yyyy-MM-dd HH:mm:ss")));

    if (record.requestURL) {
        std::vector<Value> parameters;
        if (record.parameters) {
            for (const auto& [name, value] : *record.parameters) {
                parameters.push_back(Value::dictionary(
                    {{"name", Value::string(name)}, {"value", Value::string(value)}}));
            }
        }
        ad.emplace_back("request", Value::dictionary({{"url", Value::string(*record.requestURL)},
                                                      {"parameters", Value::array(parameters)}}));
    } else {
        ad.emplace_back("request", Value::null());
    }

    if (record.answered) {
        ad.emplace_back(
            "answer",
            Value::dictionary(
                {{"status", Value::integer(record.answerStatus)},
                 {"bytes", Value::integer(int64_t(record.answerBytes))},
                 {"body", Value::string(record.answerBody)},
                 {"json", record.answer.isDictionary() ? record.answer : Value::null()},
                 {"cut", Value::boolean(record.answerBytes > kMaximumAnswerParsedKept)}}));
    } else {
        ad.emplace_back("answer", Value::null());
    }
    ad.emplace_back("kind", optionalString(record.kind));
    ad.emplace_back("action", optionalString(record.action));

    std::vector<Value> steps;
    // totalSeconds is the sum of the steps, for example 0.2 and 0.5 give 0.7.
    double total = 0;
    for (const auto& [name, seconds] : record.steps) {
        steps.push_back(Value::dictionary(
            {{"step", Value::string(name)}, {"seconds", Value::number(seconds)}}));
        total += seconds;
    }
    ad.emplace_back("steps", Value::array(steps));
    ad.emplace_back("totalSeconds", Value::number(total));
    ad.emplace_back("outcome", Value::string(record.outcome));
    ad.emplace_back("reason", record.reason.empty() ? Value::null() : Value::string(record.reason));

    std::vector<Value> downloads;
    for (const Download& d : record.downloads) {
        downloads.push_back(Value::dictionary({
            {"sequence", Value::integer(d.sequence)},
            {"purpose", Value::string(d.purpose)},
            {"method", Value::string(d.method)},
            {"url", Value::string(d.url)},
            {"body", optionalString(d.body)},
            {"result", Value::string(d.result)},
            {"status", Value::integer(d.status)},
            {"bytes", Value::integer(int64_t(d.bytes))},
        }));
    }
    ad.emplace_back("downloads", Value::array(downloads));

    std::vector<Value> pixels;
    for (const auto& [identifier, url] : record.pixels) {
        pixels.push_back(Value::dictionary(
            {{"identifier", Value::string(identifier)}, {"url", Value::string(url)}}));
    }
    ad.emplace_back("pixels", Value::array(pixels));

    std::vector<Value> clicks;
    for (const Click& c : record.clicks) {
        // A click's answer stays null until it arrives; a non-empty failure makes its outcome
        // "failed".
        Value answer = Value::null();
        if (c.answered) {
            answer = Value::dictionary({
                {"status", Value::integer(c.status)},
                {"bytes", Value::integer(int64_t(c.bytes))},
                {"body", Value::string(c.answerBody)},
                {"outcome", Value::string(c.failure.empty() ? "succeeded" : "failed")},
                {"reason", c.failure.empty() ? Value::null() : Value::string(c.failure)},
            });
        }
        clicks.push_back(Value::dictionary({{"url", Value::string(c.url)},
                                            {"method", Value::string(c.body ? "POST" : "GET")},
                                            {"body", optionalString(c.body)},
                                            {"answer", answer}}));
    }
    ad.emplace_back("clicks", Value::array(clicks));
    return Value::dictionary(ad);
}

Value AdMonitor::report() const {
    std::vector<Value> ads;
    ads.reserve(ads_.size());
    // Newest ad first.
    for (auto it = ads_.rbegin(); it != ads_.rend(); ++it) {
        ads.push_back(describe(*it));
    }
    return Value::dictionary({{"ads", Value::array(ads)}});
}

bool AdMonitor::write(const std::string& path) const {
    // Truncates any existing file; a file that cannot be opened leaves the stream failed, so false
    // is returned.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = PrettyJSON::text(report()) + "\n";
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}

} // namespace zindle
