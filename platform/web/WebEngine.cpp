#include "platform/web/WebEngine.h"

#include "platform/web/GLibRunLoopSource.h"
#include "platform/web/XvfbDisplay.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zindle {

namespace {

struct EngineState {
    bool tried = false;
    bool available = false;
    std::string reason;
    WebKitWebContext* context = nullptr;
};

EngineState& engineState() {
    // Never destroyed: views that live until exit keep using the context.
    static EngineState* const instance = new EngineState;
    return *instance;
}

void start(EngineState& s) {
    if (!XvfbDisplay::ensure()) {
        s.reason = "no X display: " + XvfbDisplay::failureReason();
        return;
    }
    // Settings stay in memory (the desktop's settings store would write to the home
    // folder), no file-system daemons or accessibility bus are started for us.
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("GIO_USE_VFS", "local", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    // The offscreen window needs the X11 back end, whatever else the desktop offers.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        s.reason = "GTK cannot open the X display";
        return;
    }
    s.context = webkit_web_context_new_ephemeral();
    if (!s.context) {
        s.reason = "the web engine could not make a context";
        return;
    }
    webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    s.available = true;
}

} // namespace

bool WebEngine::isAvailable() {
    EngineState& s = engineState();
    if (!s.tried) {
        s.tried = true;
        start(s);
    }
    if (s.available) {
        GLibRunLoopSource::attach();
    }
    return s.available;
}

std::string WebEngine::unavailableReason() {
    return engineState().reason;
}

WebKitWebContext* WebEngine::context() {
    return isAvailable() ? engineState().context : nullptr;
}

} // namespace zindle
