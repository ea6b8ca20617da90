#pragma once
// WebEngineModule: the web engine as a module of its own, loaded with dlopen when the first
// page is shown (WebEngine does it), so that a run that never shows a page maps none of the
// engine's libraries. The module exports one C function, kWebEngineModuleEntry, that answers
// the module's single engine for a host and an interface version (none for a version it
// does not speak).
//
// Header only: the module links none of our libraries; the program reaches it through these
// virtual calls and it reaches back through WebEngineHost and WebPageClient.

#include "platform/web/WebEngineHost.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageClient.h"

#include <memory>
#include <string>

namespace zindle {

class WebEngineModule {
public:
    // Raised whenever any of these interfaces changes.
    static constexpr int kInterfaceVersion = 5;

    virtual ~WebEngineModule() = default;

    // Starts the engine on first call (X display, toolkit, an ephemeral web context);
    // answers whether it runs, with the reason when it does not.
    virtual bool start(std::string& reason) = 0;
    // Registers the engine's event source with the main run loop unless it still is (a reset
    // of the loop ends it).
    virtual void attach() = 0;
    // A new page of that size for the client (none when the engine does not run).
    virtual std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client, int width,
                                                int height) = 0;
    // Keeps a web process running from now on, which every later page shares, so that a
    // page's first request goes out without waiting for a process to start.
    virtual void prewarm() = 0;
    virtual bool isWarm() const = 0;
    // How many engine views the pages have been given so far (a closed page's view serves
    // the next page).
    virtual int viewsMade() const = 0;
    // Whether a closed page's view is ready for the next page.
    virtual bool hasSpareView() const = 0;
};

// The exported entry point: WebEngineModule* zindle_web_engine_module(WebEngineHost*, int).
inline constexpr const char* kWebEngineModuleEntry = "zindle_web_engine_module";
using WebEngineModuleEntry = WebEngineModule* (*)(WebEngineHost* host, int interfaceVersion);

} // namespace zindle
