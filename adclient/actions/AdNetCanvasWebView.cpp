#include "adclient/actions/AdNetCanvasWebView.h"

#include "adclient/actions/AdNetAppLinks.h"
#include "adclient/actions/AdNetURLOpener.h"
#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UTF8.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"

#include <cstdio>

namespace zindle {

std::shared_ptr<AdNetCanvasWebView> AdNetCanvasWebView::create(const Rect& frame) {
    auto canvas = std::make_shared<AdNetCanvasWebView>(frame);
    canvas->setDelegate(std::static_pointer_cast<WebViewDelegate>(canvas));
    return canvas;
}

AdNetCanvasWebView::AdNetCanvasWebView(const Rect& frame) : WebView(frame) {}

void AdNetCanvasWebView::close() {
    closed_ = true; // however the panel closed, the bridge is deaf from now on
    firstLoadTimer_.reset();
    dismissAction_ = nullptr;
    removeSpinner();
    WebView::close();
}

void AdNetCanvasWebView::setCanvasUrl(const URL& url) {
    canvasUrl_ = url.absoluteString() + "#sdk";
}

std::string AdNetCanvasWebView::canvasPageURL() {
    return AdNetConfiguration::staticContentBaseURL() + kCanvasPath;
}

void AdNetCanvasWebView::startLoadingCanvas() {
    loadRequest(URLRequest(canvasPageURL(), 4, kCanvasTimeout));
    // A page that trickles in keeps the connection's own time-out at bay: the first load has
    // a limit of its own.
    firstLoadTimer_ = Timer::scheduled(
        kFirstLoadLimit, std::weak_ptr<AdNetCanvasWebView>(sharedAs<AdNetCanvasWebView>()),
        &AdNetCanvasWebView::firstLoadTookTooLong, false);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    const Rect own = frame();
    spinner->setFrame(Rect((own.width() - kSpinnerSize) * 0.5f,
                           (own.height() - kSpinnerSize) * 0.5f, kSpinnerSize, kSpinnerSize));
    spinner->setTag(kSpinnerTag);
    spinner->startAnimating();
    addSubview(spinner);
}

bool AdNetCanvasWebView::webviewIsFromAdNet() {
    const std::string type = stringByEvaluatingJavaScriptFromString("typeof(adnet)");
    // No answer at all (no engine, no page) counts as a page without the object.
    return !type.empty() && type != "undefined";
}

std::map<std::string, std::string>
AdNetCanvasWebView::dictionaryWithQueryString(std::string_view query) {
    std::map<std::string, std::string> result;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos && equals != 0) {
            auto key =
                URLEscaping::replacingPercentEscapes(piece.substr(0, equals), StringEncoding::UTF8);
            auto value = URLEscaping::replacingPercentEscapes(piece.substr(equals + 1),
                                                              StringEncoding::UTF8);
            // A piece with a bad escape or bytes that are no text is left out.
            if (key && value) {
                result[*key] = *value;
            }
        }
        start = end + 1;
    }
    return result;
}

std::string AdNetCanvasWebView::scriptStringLiteral(std::string_view text) {
    std::string out = "\"";
    const char* p = text.data();
    const char* const end = p + text.size();
    char buffer[8];
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++p;
            continue;
        }
        const size_t length = UTF8::sequenceLength(p, end);
        if (length == 0) {
            out += "\\ufffd";
            ++p;
            continue;
        }
        const std::string_view sequence(p, length);
        // Line and paragraph separators end a line in older script grammars.
        if (sequence == "\xE2\x80\xA8") {
            out += "\\u2028";
        } else if (sequence == "\xE2\x80\xA9") {
            out += "\\u2029";
        } else {
            out += sequence;
        }
        p += length;
    }
    out += '"';
    return out;
}

bool AdNetCanvasWebView::mayLaunch(std::string_view url) {
    const std::string scheme = AdNetURLOpener::schemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "itms" || scheme == "mailto";
}

std::string AdNetCanvasWebView::escapedForLaunch(std::string_view url) {
    // Printable ASCII stays but for " < > \ ^ ` { | } and a "%" that starts no escape.
    return URLEscaping::percentEscaped(url, "!#$&'()*+,-./:;=?@[]_~", true);
}

bool AdNetCanvasWebView::isCanvasPage(std::string_view url) {
    if (!isOnCanvasHost(url)) {
        return false;
    }
    const auto shown = URL::parse(url);
    const auto canvas = URL::parse(canvasPageURL());
    return shown && canvas && shown->path() == canvas->path();
}

bool AdNetCanvasWebView::isOnCanvasHost(std::string_view url) {
    const auto shown = URL::parse(url);
    const auto canvas = URL::parse(canvasPageURL());
    if (!shown || !canvas) {
        return false;
    }
    return AdNetURLOpener::schemeOf(shown->absoluteString()) ==
               AdNetURLOpener::schemeOf(canvas->absoluteString()) &&
           shown->host() == canvas->host() && shown->port() == canvas->port();
}

void AdNetCanvasWebView::dismiss(const std::string& reason) {
    if (closed_) {
        return; // closed once: a second request to close changes nothing
    }
    closed_ = true;
    firstLoadTimer_.reset();
    Log::line("canvas closed: " + reason);
    if (dismissAction_) {
        // The action may let go of this view: keep it until the call is over.
        auto self = sharedAs<AdNetCanvasWebView>();
        auto action = dismissAction_;
        action();
    }
}

void AdNetCanvasWebView::firstLoadTookTooLong(Timer&) {
    firstLoadTimer_.reset();
    if (!initialLoad_) {
        return;
    }
    auto self = sharedAs<AdNetCanvasWebView>();
    initialLoad_ = false; // what the stopped load reports changes nothing now
    stopLoading();
    removeSpinner();
    dismiss("the canvas page did not load in time");
}

std::shared_ptr<View> AdNetCanvasWebView::closeButton() const {
    for (const auto& subview : subviews()) {
        if (subview->tag() == kCloseButtonTag) {
            return subview;
        }
    }
    return nullptr;
}

void AdNetCanvasWebView::updateCloseButton() {
    const std::string shown = url();
    const bool away = !shown.empty() && !isOnCanvasHost(shown);
    auto existing = closeButton();
    if (!away) {
        if (existing) {
            existing->removeFromSuperview();
        }
        return;
    }
    if (existing) {
        bringSubviewToFront(existing.get());
        return;
    }
    // A small round button in the top right corner, over whatever page has been loaded.
    auto button =
        std::make_shared<Button>(ButtonType::Custom, Rect(bounds().width() - kCloseButtonSize - 4,
                                                          4, kCloseButtonSize, kCloseButtonSize));
    button->setTag(kCloseButtonTag);
    button->setTitle("X");
    button->setTitleColor(Color::whiteColor());
    button->setBackgroundColor(Color::white(0.1f, 0.8f));
    std::weak_ptr<AdNetCanvasWebView> weak = sharedAs<AdNetCanvasWebView>();
    button->addAction(
        [weak](Control&) {
            if (auto canvas = weak.lock()) {
                canvas->dismiss("close button");
            }
        },
        ControlEventTouchUpInside);
    addSubview(button);
}

void AdNetCanvasWebView::removeSpinner() {
    for (const auto& subview : subviews()) {
        if (subview->tag() == kSpinnerTag) {
            subview->removeFromSuperview();
            return;
        }
    }
}

void AdNetCanvasWebView::touchesEnded(const TouchSet& touches, const Event& event) {
    lastTapAt_ = Clock::now();
    WebView::touchesEnded(touches, event);
}

bool AdNetCanvasWebView::shouldStartNavigation(WebView& webView, const URLRequest& request,
                                               const WebViewNavigation& navigation) {
    const std::string& text = request.url();
    const std::string scheme = AdNetURLOpener::schemeOf(text);
    if (scheme != "adnet") {
        // The panel's pages load web pages only; the user leaves through the bridge alone.
        return AdNetAppLinks::mayLoadInPanel(text);
    }
    const auto url = URL::parse(text);
    if (!url) {
        return false;
    }
    const std::string command = url->host();
    // The bridge listens to the panel's top frame only, to the user's own tap on one of its
    // links, and to nothing once the panel has closed: a page that sets its address, a frame
    // inside the page and a timer that outlived the panel are not the user.
    if (closed_) {
        Log::line("canvas bridge: ignored " + command + " after the panel closed");
        return false;
    }
    if (!navigation.tappedLink || navigation.frame != WebViewFrame::Top) {
        Log::line("canvas bridge: ignored " + command +
                  (navigation.tappedLink ? " from a frame inside the page"
                                         : " that was not a tap on the page's own link"));
        return false;
    }
    if (command == "closecanvas") {
        // Closing is possible from any page of the panel's top frame.
        dismiss("closecanvas");
        return false;
    }
    if (command != "launch") {
        return false;
    }
    // Launching, only from the canvas page itself, and only right after a tap on the panel.
    if (!isCanvasPage(webView.url())) {
        Log::line("canvas bridge: ignored launch from a page that is not the canvas page");
        return false;
    }
    if (!lastTapAt_ || Clock::now() - *lastTapAt_ > kLaunchAfterTapLimit) {
        Log::line("canvas bridge: ignored launch without a tap on the panel");
        return false;
    }
    lastTapAt_.reset(); // one tap, one launch
    const auto arguments = dictionaryWithQueryString(url->query());
    if (auto target = arguments.find("url"); target != arguments.end()) {
        const std::string launch = escapedForLaunch(target->second);
        if (mayLaunch(launch)) {
            AdNetURLOpener::openURL(launch);
        }
    }
    return false;
}

void AdNetCanvasWebView::webViewDidStartLoad(WebView&) {
    updateCloseButton();
}

void AdNetCanvasWebView::webViewDidFinishLoad(WebView& webView) {
    auto self = sharedAs<AdNetCanvasWebView>();
    updateCloseButton();
    if (!initialLoad_) {
        return;
    }
    removeSpinner();
    // The hand-over goes only to the canvas page itself (not to one it was sent on to), and
    // only with a URL to hand over.
    if (!canvasUrl_.empty() && isCanvasPage(webView.url()) && webviewIsFromAdNet()) {
        initialLoad_ = false;
        firstLoadTimer_.reset();
        stringByEvaluatingJavaScriptFromString("cb(" + scriptStringLiteral(canvasUrl_) + ", " +
                                               scriptStringLiteral(canvasTitle_) + ")");
        return;
    }
    dismiss(isCanvasPage(webView.url()) ? "the canvas page has no adnet object"
                                        : "the first page is not the canvas page");
}

void AdNetCanvasWebView::didFailLoadWithError(WebView&, const Error& error) {
    auto self = sharedAs<AdNetCanvasWebView>();
    updateCloseButton();
    if (initialLoad_) {
        removeSpinner();
        dismiss("the canvas page failed to load (" + std::to_string(error.code()) + ")");
    }
}

void AdNetCanvasWebView::webViewProcessDidEnd(WebView&, const Error&) {
    auto self = sharedAs<AdNetCanvasWebView>();
    removeSpinner();
    initialLoad_ = false;
    dismiss("the page's process ended");
}

} // namespace zindle
