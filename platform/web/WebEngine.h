#pragma once
// WebEngine: the process's one web engine. On first use it finds an X display (XvfbDisplay),
// starts GTK on it, makes an ephemeral web context (cookies, caches and storage stay in
// memory, so nothing is written outside the data folder) and lets the main run loop drive
// GLib (GLibRunLoopSource). The engine's helper processes hang on their connection to this
// process and end with it.
//
//   if (!WebEngine::isAvailable()) {
//       Log::line(WebEngine::unavailableReason());
//   }

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zindle {

class WebEngine {
public:
    // Starts the engine on first call (main thread only); answers whether it runs.
    static bool isAvailable();
    static std::string unavailableReason();
    // The web context every view shares (none when the engine is unavailable).
    static WebKitWebContext* context();
};

} // namespace zindle
