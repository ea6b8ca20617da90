#pragma once
// AdNetAdObserver: watches ads at work, for tools that show what the ad client does (the
// simulator's inspector). Every ad publishes its events to the one observer attached to the
// process: the start of its load, each download it makes and how it ended, the ad request with
// its parameters, the server's answer, the parsed answer, how long each step took, the outcome
// with its reason, the impression pixels and the clicks with their answers. With no observer
// attached, publishing costs one relaxed atomic load and a branch.
//
//   AdNetAdObserver::attach(inspector);   // process-wide; attach(nullptr) detaches
//   ...
//   if (AdNetAdObserver::isAttached()) {  // inside the ad
//       AdNetAdObserver::attached()->adDidLoad(*this);
//   }
//
// Events arrive on the main thread, in the order things happen. Every operation has an empty
// default, so an observer implements only what it shows.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class AdNetAd;
class AdNetURLDownload;
class Error;
class Value;

class AdNetAdObserver {
public:
    // The steps of one ad's life, in order. Pictures (a classic, picture or search ad) and
    // Assets (a flex ad) are alternatives; FirstDrawing runs from the load to the first
    // drawing of the ad, when its impression pixels go out.
    enum class Step { Icons, Request, Parse, Pictures, Assets, FirstDrawing };
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    virtual ~AdNetAdObserver() = default;

    // "icons", "request", "parse", "pictures", "assets", "first drawing".
    static const char* stepName(Step step);

    // request() began the ad's load.
    virtual void adWillLoad(const AdNetAd&) {}
    // A download of the ad starts (icon, request, picture, pixel or click). The body is the
    // POST body, none for a GET. The same download object is named when it ends.
    virtual void adDidStartDownload(const AdNetAd&, const AdNetURLDownload&, const std::string&,
                                    const std::optional<std::vector<uint8_t>>&) {}
    // A download ended: succeeded with its body, or failed (download.error() says how).
    // Downloads cancelled by a failed load never end.
    virtual void adDownloadDidEnd(const AdNetAd&, const AdNetURLDownload&, bool) {}
    // The ad request goes out: its URL and the parameters it encodes (none when they could
    // not be built and the query is empty).
    virtual void adDidStartRequest(const AdNetAd&, const std::string&,
                                   const std::optional<Parameters>&) {}
    // The ad server answered the request: status code (0 when no answer came) and body.
    virtual void adDidReceiveAnswer(const AdNetAd&, int, const std::vector<uint8_t>&) {}
    // The answer parsed: a dictionary, or none when it was no JSON object.
    virtual void adDidParseAnswer(const AdNetAd&, const Value&) {}
    // A step ended after the given seconds (real, monotonic time).
    virtual void adStepDidEnd(const AdNetAd&, Step, double) {}
    // The outcome of the load.
    virtual void adDidLoad(const AdNetAd&) {}
    virtual void adDidFailToLoad(const AdNetAd&, const std::string&) {}
    // An impression pixel goes out: its identifier ("accountingPixel", "trackingPixel") and URL.
    virtual void adDidSendPixel(const AdNetAd&, const std::string&, const std::string&) {}
    // A click report goes out: the click URL and the JSON body (none: a GET).
    virtual void adDidSendClick(const AdNetAd&, const std::string&,
                                const std::optional<std::string>&) {}
    // The click report's answer: status code (0 when none came), body, and what went wrong
    // ("" when the answer is one the ad passes on).
    virtual void adDidReceiveClickAnswer(const AdNetAd&, int, const std::vector<uint8_t>&,
                                         const std::string&) {}

    // The process's observer; attach(nullptr) detaches it. Safe from any thread.
    static void attach(std::shared_ptr<AdNetAdObserver> observer);
    static std::shared_ptr<AdNetAdObserver> attached();
    static bool isAttached() { return attachedFlag_.load(std::memory_order_relaxed); }

    // Reasons, worded for people.
    // Why an answer's key cannot be used: "key "6" is missing", "key "6" is a number, not
    // text"; "" when it holds text.
    static std::string keyProblem(const Value& answer, std::string_view key);
    // How a download failed: "status 404", "transfer error -1004 (...)", "no URL".
    static std::string downloadProblem(const AdNetURLDownload& download);
    // An error record for people, with its domain and code: "a download was answered with
    // status 400 or above (kAdNetURLDownloadErrorDomain -3)".
    static std::string errorProblem(const Error& error);

private:
    static std::atomic<bool> attachedFlag_;
};

} // namespace zindle
