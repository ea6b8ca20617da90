#pragma once
// WebPage: one page of the engine module, of a given size in points, offscreen. Made by
// WebEngine::createPage for a WebView, which calls it from the main thread only; what the
// page does comes back through the WebPageClient it was made for. Dropping the last
// reference (or detach()) stops it; replies the engine still owes then land nowhere.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

class WebPage {
public:
    virtual ~WebPage() = default;

    // Takes the page off the engine at once: no more client calls, loads stopped, timers
    // gone, its document unloaded (its scripts, workers and transfers end) and its history
    // forgotten before the engine lends its view to another page.
    virtual void detach() = 0;
    virtual void resize(int width, int height) = 0;

    // A GET of the URL with the header fields; `revalidate` asks every cache on the way to
    // revalidate; the load fails with a time-out after that many real seconds without
    // progress.
    virtual void load(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      bool revalidate, double timeoutSeconds) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    // Every load from now on (links, history and reloads included) ends with a time-out after
    // that many real seconds, progress or not, so a page that drips never keeps it going.
    virtual void setLoadDeadline(double seconds) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::string uri() const = 0; // empty before the first load
    virtual std::string title() const = 0;

    // Runs a script in the page; `done` gets its result as text ("" for undefined, null or
    // an exception) once, later, from the main loop.
    virtual void evaluateScript(const std::string& script,
                                std::function<void(const std::string&)> done) = 0;
    // The page may have changed (a script ran): hold the run loop's activity until a fresh
    // picture of it is in.
    virtual void holdForSnapshot() = 0;
    // Asks for a picture of the page as it is now; answers the number the picture will
    // carry in snapshotsArrived().
    virtual uint64_t requestSnapshot() = 0;
    virtual uint64_t snapshotsArrived() const = 0;

    // Input at a point of the page (points, the page's top left at 0, 0).
    virtual void click(float x, float y) = 0;
    virtual void scroll(float x, float y, float dx, float dy) = 0;
};

} // namespace zindle
