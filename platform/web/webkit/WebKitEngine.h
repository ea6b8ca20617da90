#pragma once
// WebKitEngine: the engine module's one engine, on WebKitGTK 4.1. start() finds an X display
// (through the host), starts GTK on it with GSettings in memory and no accessibility bus, and
// makes one ephemeral web context (cookies, caches and storage stay in memory, so nothing is
// written outside the data folder); the host's run loop drives GLib from then on. prewarm()
// keeps a hidden page with a web process of its own; every later page is made related to it
// and shares that process instead of starting one. A closed page's view is kept for the next
// page (WebKitSpareView): views are made once, not once per page. The engine's helper processes
// hang on their connection to this process and end with it.

#include "platform/web/WebEngineModule.h"
#include "platform/web/webkit/GObjectRef.h"
#include "platform/web/webkit/WebKitSpareView.h"

#include <memory>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zindle {

class WebKitEngine : public WebEngineModule {
public:
    explicit WebKitEngine(WebEngineHost& host) : host_(host) {}

    bool start(std::string& reason) override;
    void attach() override;
    std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client, int width,
                                        int height) override;
    void prewarm() override;
    bool isWarm() const override { return static_cast<bool>(warm_); }
    int viewsMade() const override { return viewsMade_; }
    bool hasSpareView() const override { return spare_->isReady(); }

private:
    void useProxyFromEnvironment();
    WebEngineHost& host_;
    bool tried_ = false;
    bool available_ = false;
    std::string reason_;
    WebKitWebContext* context_ = nullptr;
    // The hidden page whose web process the pages share (none until prewarm()).
    GObjectRef<WebKitWebView> warm_;
    // The view a closed page left, for the next page.
    std::shared_ptr<WebKitSpareView> spare_ = std::make_shared<WebKitSpareView>(host_);
    int viewsMade_ = 0;
};

} // namespace zindle
