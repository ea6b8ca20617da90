#pragma once
// AdMonitor: the simulator's record of every ad of this run, built from the events the ad
// client publishes (it is the process's AdNetAdObserver). For each ad it keeps when it was
// requested, every download it made (method, URL, body, status, size), the request's URL and
// decoded parameters, the server's answer, the kind and action, how long each step took, the
// outcome with its reason, the pixels and the clicks with their answers. The `inspect` script
// command writes report() as JSON; the inspector panel shows it.
//
//   AdNetAdObserver::attach(AdMonitor::shared());
//   ...
//   AdMonitor::shared()->write("ads.json");
//
// Everything runs on the main thread. Old ads are dropped beyond kMaximumAds, bodies are cut
// at kMaximumBodyShown bytes, and an answer's parsed JSON is kept only for an answer of at most
// kMaximumAnswerParsedKept bytes (a larger one keeps the start of its text and its size), so
// a long session of huge answers cannot use up memory.

#include "adclient/core/AdNetAdObserver.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class AdMonitor : public AdNetAdObserver {
public:
    static constexpr size_t kMaximumAds = 200;
    static constexpr size_t kMaximumBodyShown = 64 * 1024;
    static constexpr size_t kMaximumAnswerParsedKept = 16 * 1024;

    // The simulator's one inspector (made on first use).
    static std::shared_ptr<AdMonitor> shared();

    // {"ads": [...]}: newest ad first.
    Value report() const;
    // Writes report() as JSON text; false when the file cannot be written.
    bool write(const std::string& path) const;
    size_t adCount() const { return ads_.size(); }
    void clear();

    // Called after every event that changed the record (the panel redraws).
    std::function<void()> onChange;
    // Ads of the run drawn for the first time (their impression went out), and a call at each
    // (from inside the drawing: do not draw again there).
    size_t adsDrawn() const { return adsDrawn_; }
    std::function<void()> onAdDrawn;

    // Text for people from bytes that may be anything: valid UTF-8 is kept, other bytes
    // become \xNN; cut at limit bytes with "..." after it.
    static std::string printable(const std::vector<uint8_t>& bytes, size_t limit);

    void adWillLoad(const AdNetAd& ad) override;
    void adDidStartDownload(const AdNetAd& ad, const AdNetURLDownload& download,
                            const std::string& url,
                            const std::optional<std::vector<uint8_t>>& body) override;
    void adDownloadDidEnd(const AdNetAd& ad, const AdNetURLDownload& download,
                          bool succeeded) override;
    void adDidStartRequest(const AdNetAd& ad, const std::string& url,
                           const std::optional<Parameters>& parameters) override;
    void adDidReceiveAnswer(const AdNetAd& ad, int statusCode,
                            const std::vector<uint8_t>& body) override;
    void adDidParseAnswer(const AdNetAd& ad, const Value& answer) override;
    void adStepDidEnd(const AdNetAd& ad, Step step, double seconds) override;
    void adDidLoad(const AdNetAd& ad) override;
    void adDidFailToLoad(const AdNetAd& ad, const std::string& reason) override;
    void adDidSendPixel(const AdNetAd& ad, const std::string& identifier,
                        const std::string& url) override;
    void adDidSendClick(const AdNetAd& ad, const std::string& url,
                        const std::optional<std::string>& body) override;
    void adDidReceiveClickAnswer(const AdNetAd& ad, int statusCode,
                                 const std::vector<uint8_t>& body,
                                 const std::string& failure) override;

private:
    struct Download {
        const AdNetURLDownload* download = nullptr; // matches the end to its start; not used
        int sequence = 0;                           // order among all downloads of the run
        std::string purpose;
        std::string method;
        std::string url;
        std::optional<std::string> body;
        std::string result = "pending"; // "ok", "failed: ...", "cancelled", "pending"
        int status = 0;
        size_t bytes = 0;
    };
    struct Click {
        std::string url;
        std::optional<std::string> body;
        bool answered = false;
        int status = 0;
        size_t bytes = 0;
        std::string answerBody;
        std::string failure;
    };
    struct Record {
        std::weak_ptr<const AdNetAd> ad;
        int number = 0;
        double requestedAt = 0;
        std::optional<std::string> requestURL;
        std::optional<Parameters> parameters;
        bool answered = false;
        int answerStatus = 0;
        size_t answerBytes = 0;
        std::string answerBody;
        // The parsed answer; none until parsed, when it was no JSON object, or when the answer
        // was too large to keep parsed.
        Value answer;
        bool parsed = false;
        bool answerIsObject = false;
        std::optional<std::string> kind;
        std::optional<std::string> action;
        std::vector<std::pair<std::string, double>> steps;
        std::string outcome = "loading";
        std::string reason;
        std::vector<Download> downloads;
        std::vector<std::pair<std::string, std::string>> pixels; // identifier, URL
        std::vector<Click> clicks;
    };

    Record& recordFor(const AdNetAd& ad);
    // Kind and action as the ad read them from its answer.
    void noteContent(Record& record, const AdNetAd& ad);
    void changed();
    static Value describe(const Record& record);

    std::vector<Record> ads_; // oldest first
    size_t adsDrawn_ = 0;
    int nextNumber_ = 1;
    int nextSequence_ = 1;
};

} // namespace zindle
