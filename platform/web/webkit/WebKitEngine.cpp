#include "platform/web/webkit/WebKitEngine.h"

#include "platform/web/webkit/GLibRunLoopSource.h"
#include "platform/web/webkit/WebKitPage.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zindle {

bool WebKitEngine::start(std::string& reason) {
    if (!tried_) {
        tried_ = true;
        if (!host_.ensureDisplay(reason_)) {
            reason_ = "no X display: " + reason_;
        } else {
            // Settings stay in memory (the desktop's settings store would write to the home
            // folder), no file-system daemons or accessibility bus are started for us.
            setenv("GSETTINGS_BACKEND", "memory", 0);
            setenv("GIO_USE_VFS", "local", 0);
            setenv("NO_AT_BRIDGE", "1", 0);
            // The offscreen window needs the X11 back end, whatever else the desktop offers.
            gdk_set_allowed_backends("x11");
            if (!gtk_init_check(nullptr, nullptr)) {
                reason_ = "GTK cannot open the X display";
            } else if (!(context_ = webkit_web_context_new_ephemeral())) {
                reason_ = "the web engine could not make a context";
            } else {
                webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
                useProxyFromEnvironment();
                available_ = true;
            }
        }
    }
    if (available_) {
        attach();
    }
    reason = reason_;
    return available_;
}

void WebKitEngine::useProxyFromEnvironment() {
    // A session being recorded or replayed sends the engine's loads through the simulator's
    // own loopback proxy (ZINDLE_WEB_PROXY), where they are recorded or answered from the file.
    const char* proxy = std::getenv("ZINDLE_WEB_PROXY");
    if (!proxy || !*proxy) {
        return;
    }
    const char* const noneIgnored[] = {nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, noneIgnored);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context_), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings);
    webkit_network_proxy_settings_free(settings);
}

void WebKitEngine::attach() {
    GLibRunLoopSource::attach(host_);
}

std::shared_ptr<WebPage> WebKitEngine::createPage(std::weak_ptr<WebPageClient> client, int width,
                                                  int height) {
    std::string reason;
    if (!start(reason)) {
        return nullptr;
    }
    return WebKitPage::create(host_, context_, warm_.get(), spare_, viewsMade_, std::move(client),
                              width, height);
}

void WebKitEngine::prewarm() {
    std::string reason;
    if (warm_ || !start(reason)) {
        return;
    }
    // An empty document is enough to start the web process; the view needs no window.
    warm_ = GObjectRef<WebKitWebView>::adopt(
        WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context_))));
    WebKitPage::applySettings(warm_.get());
    webkit_web_view_load_html(warm_.get(), "", "about:blank");
}

} // namespace zindle

// The module's entry point (see WebEngineModule.h): one engine for the process, never freed,
// since pages and the run loop's source use it until the program ends.
extern "C" __attribute__((visibility("default"))) zindle::WebEngineModule*
zindle_web_engine_module(zindle::WebEngineHost* host, int interfaceVersion) {
    if (!host || interfaceVersion != zindle::WebEngineModule::kInterfaceVersion) {
        return nullptr;
    }
    static zindle::WebKitEngine* const engine = new zindle::WebKitEngine(*host);
    return engine;
}
