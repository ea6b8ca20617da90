#pragma once
// WebEngine: the process's web engine, a module (zindle-webkit.so) loaded with dlopen the
// first time a page is shown, so that a run that shows none maps none of the engine's
// libraries. The module is looked for in order: $ZINDLE_WEB_MODULE, beside the program, in
// the program's ../lib/zindle (the build tree) or the installed library folder's zindle/
// seen from the program, and in the zindle/ folder beside the shared library that holds
// this code (a program that links the installed web library). Once loaded, start() finds an X
// display, starts the engine and lets the main run loop drive it; the engine's helper processes end
// with the program.
//
//   if (!WebEngine::isAvailable()) {
//       Log::line(WebEngine::unavailableReason());
//   }
//   auto page = WebEngine::createPage(client, 320, 416);

#include "platform/web/WebPage.h"
#include "platform/web/WebPageClient.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class WebEngine {
public:
    // Loads the module and starts the engine on first call (main thread only); answers
    // whether it runs.
    static bool isAvailable();
    // Loads the module only (no display, no engine start); answers whether it loaded.
    static bool isInstalled();
    // Whether the module is in the process (tests: a launch must not load it).
    static bool isLoaded();
    static std::string unavailableReason();

    // A new page for the client (none when the engine does not run).
    static std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client, int width,
                                               int height);
    // Starts the engine if needed and keeps one web process running for the pages to come
    // (nothing while warming up is turned off).
    static void prewarm();
    // On by default. A program on a virtual clock may turn it off: its clock waits for page
    // loads anyway, so a warm process would only cost a process per run.
    static void setPrewarmEnabled(bool enabled);
    static bool isWarm();
    // Engine views made for pages so far (0 before the engine runs): a page closed before
    // the next opens lends it its view.
    static int viewsMade();
    static bool hasSpareView();

    // The places looked at for the module, in order, for a program in that folder.
    static std::vector<std::string> moduleCandidates(const std::string& programFolder);
    static constexpr const char* kModuleFileName = "zindle-webkit.so";
};

} // namespace zindle
