/*
 * Counts the ad network's traffic from the answered requests the server reports. record() sorts
 * each request into an ad request, an impression or a click, by its path or by looking it up among
 * the click and pixel URLs of answers it served before. It reads any answer body without the lock,
 * then updates every counter, recent list and timeline event under mutex_. snapshot() takes the
 * same lock and turns that state into one Value for "/stats.json". URLs are remembered only when
 * an ad request is filled, so a scripted ad's clicks count only after its answer passed through
 * record().
 */
#include "tools/adserver/LiveStats.h"

#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UTF8.h"
#include "json/JSONDeserializer.h"

#include <cmath>

namespace zindle::adserver {

namespace {

// Row name that takes every new ad once kMaximumAds distinct names exist.
constexpr const char* kOtherAds = "(other)";

// Percent escapes and "+" decoded; a "%" without two hex digits stays as it is.
std::string decoded(std::string_view text) {
    // For example "a%2Fb+c" becomes "a/b c", while "%zz" and a trailing "%4" are copied unchanged.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && UTF8::hexDigitValue(text[i + 1]) >= 0 &&
                   UTF8::hexDigitValue(text[i + 2]) >= 0) {
            out += char(UTF8::hexDigitValue(text[i + 1]) * 16 + UTF8::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Text for the page: bytes that are no UTF-8 become \xNN, long texts are cut.
std::string cut(std::string text) {
    // When the text is not valid UTF-8, every byte from 0x80 up is escaped, including bytes that
    // were part of well-formed sequences elsewhere in it, while ASCII bytes stay as they are.
    if (!URLEscaping::isValidUTF8(text)) {
        std::string escaped;
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                escaped += c;
            } else {
                static constexpr char kHex[] = "0123456789abcdef";
                escaped += "\\x";
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 15];
            }
        }
        text = std::move(escaped);
    }
    // The limit applies after escaping, so a shown text has at most 512 bytes plus "...".
    if (text.size() > LiveStats::kMaximumTextShown) {
        text.resize(LiveStats::kMaximumTextShown);
        text += "...";
    }
    return text;
}

std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// The path and query of a URL ("http://host:port/p?q" -> "/p?q"); a target stays as it is.
std::string targetOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const size_t path = url.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string("/") : std::string(url.substr(path));
}

double rate(size_t part, size_t whole) {
    // Gives 0.0 rather than a division by zero, e.g. 3 clicks over 0 impressions shows a
    // click-through rate of 0.
    return whole == 0 ? 0.0 : double(part) / double(whole);
}

Value countsValue(size_t fills, size_t impressions, size_t clicks) {
    return Value::dictionary({
        {"fills", Value::integer(int64_t(fills))},
        {"impressions", Value::integer(int64_t(impressions))},
        {"clicks", Value::integer(int64_t(clicks))},
        {"ctr", Value::number(rate(clicks, impressions))},
    });
}

} // namespace

// Duplicate names are skipped, so "a", "b", "a" gives two rows in the order a, b; the strings are
// moved out of knownAds.
LiveStats::LiveStats(std::vector<std::string> knownAds) {
    for (auto& ad : knownAds) {
        if (!ads_.count(ad)) {
            ads_[ad] = {};
            order_.push_back(std::move(ad));
        }
    }
}

// Example: "/p?a=1&&b&c=%41#x" gives ("a","1"), ("b",""), ("c","A"); empty pairs are skipped, a
// pair without "=" has an empty value and the fragment is dropped.
std::vector<std::pair<std::string, std::string>> LiveStats::parameters(std::string_view target) {
    std::vector<std::pair<std::string, std::string>> out;
    const size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return out;
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const size_t equals = pair.find('=');
        std::string name = decoded(pair.substr(0, equals));
        std::string value =
            equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1));
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

std::string LiveStats::adOf(std::string_view url) {
    // The first "ad" parameter wins when a URL repeats it, and its value is already decoded.
    for (auto& [name, value] : parameters(url)) {
        if (name == "ad") {
            return value;
        }
    }
    return {};
}

LiveStats::Counts& LiveStats::countsFor(const std::string& ad) {
    // Called with mutex_ held. An empty name is counted as "(unnamed)", and a name seen for the
    // first time is appended to order_ so its row keeps its place.
    const std::string& name = ad.empty() ? std::string("(unnamed)") : ad;
    auto found = ads_.find(name);
    if (found != ads_.end()) {
        return found->second;
    }
    // Past the limit, new names share the "(other)" row; "(other)" is itself added beyond the
    // limit, so ads_ can hold kMaximumAds + 1 rows.
    if (ads_.size() >= kMaximumAds) {
        if (!ads_.count(kOtherAds)) {
            order_.push_back(kOtherAds);
        }
        return ads_[kOtherAds];
    }
    order_.push_back(name);
    return ads_[name];
}

void LiveStats::remember(std::map<std::string, std::string, std::less<>>& urls,
                         std::deque<std::string>& order, std::string target,
                         const std::string& ad) {
    // Called with mutex_ held. Only a first insertion is queued; serving the same target again
    // just updates its ad. Once the queue passes kRememberedURLs, the oldest target is dropped
    // from both the queue and the map.
    if (urls.insert_or_assign(target, ad).second) {
        order.push_back(std::move(target));
        if (order.size() > kRememberedURLs) {
            urls.erase(order.front());
            order.pop_front();
        }
    }
}

void LiveStats::record(std::string_view method, std::string_view target, int status,
                       std::string_view answerBody, double now) {
    // Built-in routes decide the kind by path alone. An ad request counts whatever its status,
    // while impressions and clicks need a status below 400.
    const std::string_view path = pathOf(target);
    const bool isRequest = method == "GET" && path == "/ad_source.php";
    bool isImpression = method == "GET" && path == "/pixel/cpm" && status < 400;
    bool isClick = (method == "GET" || method == "POST") && path == "/click" && status < 400;
    std::string servedAd; // of a click or impression through a served answer's own URL
    // Any other successful GET or POST may hit a served answer's own URL: a POST is looked up as a
    // click URL, a GET as a pixel URL, and a match takes over that answer's ad.
    if (!isRequest && !isImpression && !isClick && status < 400 &&
        (method == "GET" || method == "POST")) {
        std::lock_guard lock(mutex_);
        const auto& urls = method == "POST" ? clickURLs_ : pixelURLs_;
        if (auto found = urls.find(target); found != urls.end()) {
            servedAd = found->second;
            (method == "POST" ? isClick : isImpression) = true;
        }
    }
    if (!isRequest && !isImpression && !isClick) {
        return;
    }

    // The answer is read outside the lock: it may be large.
    std::string served;
    std::string clickTarget;
    std::string pixelTarget;
    // An answer counts as a fill only when it is status 200 and carries a string "6" and a string
    // "jsonp_url"; a click URL without an "ad" parameter is filled as "(unnamed)".
    if (isRequest && status == 200) {
        Value answer = JSONDeserializer::deserializer()->deserializeAsDictionary(answerBody);
        Value click = answer["jsonp_url"];
        if (answer["6"].isString() && click.isString()) {
            served = cut(adOf(click.string()));
            if (served.empty()) {
                served = "(unnamed)";
            }
            clickTarget = targetOf(click.string());
            if (answer["cpm_url"].isString()) {
                pixelTarget = targetOf(answer["cpm_url"].string());
            }
        }
    }
    // A matched served URL keeps the ad it was remembered under; otherwise the ad comes from the
    // target's own "ad" parameter, and an empty one later counts as "(unnamed)".
    const std::string ad = servedAd.empty() ? cut(adOf(target)) : servedAd;
    std::vector<std::pair<std::string, std::string>> query;
    if (isRequest) {
        for (auto& [name, value] : parameters(target)) {
            // Only the first kMaximumParameters parameters are kept, each name and value passed
            // through cut().
            if (query.size() == kMaximumParameters) {
                break;
            }
            query.emplace_back(cut(std::move(name)), cut(std::move(value)));
        }
    }

    // The lock is taken again here. servedAd was copied before, so a remembered URL dropped by
    // another thread in between does not change this count.
    std::lock_guard lock(mutex_);
    if (isRequest) {
        ++requests_;
        if (!served.empty()) {
            ++totals_.fills;
            ++countsFor(served).fills;
            // Built-in routes count by their path already.
            if (pathOf(clickTarget) != "/click") {
                remember(clickURLs_, clickOrder_, clickTarget, served);
            }
            if (!pixelTarget.empty() && pathOf(pixelTarget) != "/pixel/cpm") {
                remember(pixelURLs_, pixelOrder_, pixelTarget, served);
            }
        }
        // Requests without a fill are kept too, with an empty served name that snapshot() turns
        // into null.
        recent_.push_front({now, status, served, std::move(query)});
        if (recent_.size() > kRecentRequests) {
            recent_.pop_back();
        }
    } else if (isImpression) {
        ++totals_.impressions;
        ++countsFor(ad).impressions;
    } else {
        ++totals_.clicks;
        ++countsFor(ad).clicks;
    }
    // Impressions are not put on the timeline. Events older than kBuckets × kBucketSeconds (600
    // seconds) before now are dropped from the front.
    if (isRequest || isClick) {
        timeline_.push_back({now, isClick});
        const double horizon = now - double(kBucketSeconds) * kBuckets;
        while (!timeline_.empty() && timeline_.front().at < horizon) {
            timeline_.pop_front();
        }
    }
}

Value LiveStats::snapshot(double now) const {
    std::lock_guard lock(mutex_);
    // Rates are computed under the same lock as the counts, so fills never exceed the requests
    // they are divided by.
    std::vector<std::pair<std::string, Value>> totals{
        {"requests", Value::integer(int64_t(requests_))},
        {"fills", Value::integer(int64_t(totals_.fills))},
        {"fillRate", Value::number(rate(totals_.fills, requests_))},
        {"impressions", Value::integer(int64_t(totals_.impressions))},
        {"clicks", Value::integer(int64_t(totals_.clicks))},
        {"ctr", Value::number(rate(totals_.clicks, totals_.impressions))},
    };

    std::vector<Value> ads;
    // order_ and ads_ always get the same names from countsFor() and the constructor, so at()
    // finds every row.
    for (const auto& id : order_) {
        const Counts& c = ads_.at(id);
        ads.push_back(countsValue(c.fills, c.impressions, c.clicks).with("id", Value::string(id)));
    }

    std::vector<Value> recent;
    for (const Recent& r : recent_) {
        std::vector<Value> parameters;
        for (const auto& [name, value] : r.parameters) {
            parameters.push_back(Value::dictionary(
                {{"name", Value::string(name)}, {"value", Value::string(value)}}));
        }
        recent.push_back(Value::dictionary({
            {"at", Value::number(r.at)},
            {"status", Value::integer(r.status)},
            {"served", r.served.empty() ? Value::null() : Value::string(r.served)},
            {"parameters", Value::array(parameters)},
        }));
    }

    // Intervals end at the current one; the oldest comes first.
    const double end = (std::floor(now / kBucketSeconds) + 1) * kBucketSeconds;
    // Example: now = 1005.3 gives end = 1010 and start = 410, so buckets cover [410, 420) up to
    // [1000, 1010), and the current bucket is the last one.
    const double start = end - double(kBucketSeconds) * kBuckets;
    std::vector<int64_t> requestCounts(kBuckets, 0), clickCounts(kBuckets, 0);
    for (const Event& e : timeline_) {
        if (e.at < start || e.at >= end) {
            continue;
        }
        // An event at 1003 with start 410 lands in bucket 59; the bound check guards against a
        // rounding result of 60.
        const auto index = size_t((e.at - start) / kBucketSeconds);
        if (index < size_t(kBuckets)) {
            ++(e.click ? clickCounts : requestCounts)[index];
        }
    }
    auto series = [](const std::vector<int64_t>& counts) {
        std::vector<Value> values;
        for (int64_t n : counts) {
            values.push_back(Value::integer(n));
        }
        return Value::array(values);
    };

    return Value::dictionary({
        {"generatedAt", Value::number(now)},
        {"totals", Value::dictionary(totals)},
        {"ads", Value::array(ads)},
        {"recent", Value::array(recent)},
        {"timeline", Value::dictionary({{"bucketSeconds", Value::integer(kBucketSeconds)},
                                        {"start", Value::number(start)},
                                        {"requests", series(requestCounts)},
                                        {"clicks", series(clickCounts)}})},
    });
}

} // namespace zindle::adserver
