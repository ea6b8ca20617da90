#pragma once
// AdNetITunesURLCleanerDelegate: receives the store link a cleaner has resolved. The
// receiver opens the URL and may release the cleaner inside the call.

#include "platform/foundation/URL.h"

#include <memory>

namespace zindle {

class AdNetITunesURLCleaner;

class AdNetITunesURLCleanerDelegate {
public:
    virtual ~AdNetITunesURLCleanerDelegate() = default;

    // The URL to open: the store link rebuilt on the store's content host, or the link the
    // cleaner started with when following its redirects failed. Called at most once.
    virtual void cleaner(const std::shared_ptr<AdNetITunesURLCleaner>& cleaner, const URL& url) = 0;
};

} // namespace zindle
