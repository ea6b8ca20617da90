/*
 * Counts the pixels sent. Each pixel download is followed by its address from its start to its
 * end, and those that end well are counted, which gives done() and answered() their numbers.
 */
#include "ImpressionWatch.h"

#include "adclient/core/AdNetURLDownload.h"

#include <cstdio>

namespace {
// The pixel downloads are the ones named after the pixel ("accountingPixel", "trackingPixel").
bool isPixel(const zindle::AdNetURLDownload& download) {
    const auto& id = download.identifier();
    // The length check keeps compare from starting past the end. For "trackingPixel" (13
    // characters), the last five, from index 8, are compared with "Pixel" and match. For an
    // identifier of four characters, the check answers false before compare.
    return id && id->size() >= 5 && id->compare(id->size() - 5, 5, "Pixel") == 0;
}
} // namespace

void ImpressionWatch::adDidSendPixel(const zindle::AdNetAd&, const std::string& identifier,
                                     const std::string& url) {
    ++sent_;
    std::printf("hello-banner: impression pixel %s %s\n", identifier.c_str(), url.c_str());
}

void ImpressionWatch::adDidStartDownload(const zindle::AdNetAd&,
                                         const zindle::AdNetURLDownload& download,
                                         const std::string&,
                                         const std::optional<std::vector<uint8_t>>&) {
    if (isPixel(download)) {
        pending_.insert(&download);
    }
}

void ImpressionWatch::adDownloadDidEnd(const zindle::AdNetAd&,
                                       const zindle::AdNetURLDownload& download, bool succeeded) {
    if (pending_.erase(&download) > 0 && succeeded) {
        ++answered_;
    }
}
