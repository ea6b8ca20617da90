#pragma once
// ImpressionWatch: follows the impression pixels the ad client sends when a banner is first
// drawn (through the ad client's observer), so the program knows when they have been
// answered.
//
//   auto watch = std::make_shared<ImpressionWatch>();
//   zindle::AdNetAdObserver::attach(watch);

#include "adclient/core/AdNetAdObserver.h"

#include <set>

class ImpressionWatch : public zindle::AdNetAdObserver {
public:
    // At least one pixel went out and every pixel sent has had its answer (or failed).
    bool done() const { return sent_ > 0 && pending_.empty(); }
    int answered() const { return answered_; }

    void adDidSendPixel(const zindle::AdNetAd&, const std::string& identifier,
                        const std::string& url) override;
    void adDidStartDownload(const zindle::AdNetAd&, const zindle::AdNetURLDownload& download,
                            const std::string&,
                            const std::optional<std::vector<uint8_t>>&) override;
    void adDownloadDidEnd(const zindle::AdNetAd&, const zindle::AdNetURLDownload& download,
                          bool succeeded) override;

private:
    std::set<const zindle::AdNetURLDownload*> pending_;
    int sent_ = 0;
    int answered_ = 0;
};
