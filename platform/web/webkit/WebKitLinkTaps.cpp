#include "platform/web/webkit/WebKitLinkTaps.h"

#include <webkit2/webkit2.h>

#include <string>

namespace zindle {

namespace {

// The script world of the link-tap scripts and their message handlers.
constexpr const char* kLinkWorld = "zindle-links";
constexpr const char* kTopTapHandler = "zindleTopTap";
constexpr const char* kFrameTapHandler = "zindleFrameTap";
// A tap's navigation follows it within milliseconds; a tap older than this (real time)
// matches none.
constexpr gint64 kTapLimitUs = 3 * 1000 * 1000;
// A tapped link's address is kept only up to this many bytes (a longer one matches nothing).
constexpr size_t kTapAddressLimit = 64 * 1024;

} // namespace

void WebKitLinkTaps::install(WebKitWebView* web) {
    // In every frame, the user's own tap on a link element tells the page which address that
    // element named at that moment, before any listener of the page has seen the tap (the
    // script's listener is the first on the window). The navigation that follows counts as
    // the tapped link's only when it goes to that very address. Runs in a script world of its
    // own, so the page can neither see nor remove it, nor post to its message handlers; the
    // top frame's script (which the engine injects into the top frame only) and the inner
    // frames' post to different handlers.
    static const char* const kScript =
        "(function () {"
        "  var top = window.top === window;"
        "  if (top !== %s) { return; }"
        "  var handler = window.webkit && window.webkit.messageHandlers &&"
        "      window.webkit.messageHandlers['%s'];"
        "  if (!handler) { return; }"
        "  var HTML = 'http://www.w3.org/1999/xhtml', SVG = 'http://www.w3.org/2000/svg';"
        "  function linkOf(event) {"
        "    var path = event.composedPath();"
        "    for (var i = 0; i < path.length; ++i) {"
        "      var node = path[i];"
        "      if (!node || node.nodeType !== 1) { continue; }"
        "      var name = node.localName, ns = node.namespaceURI;"
        "      if ((ns === HTML && (name === 'a' || name === 'area')) ||"
        "          (ns === SVG && name === 'a')) { return node; }"
        "    }"
        "    return null;"
        "  }"
        "  function addressOf(link) {"
        "    try {"
        "      if (link.namespaceURI === SVG) {"
        "        var raw = link.href && link.href.animVal;"
        "        return raw ? new URL(raw, link.baseURI).href : '';"
        "      }"
        "      return link.hasAttribute('href') ? link.href : '';"
        "    } catch (e) { return ''; }"
        "  }"
        "  window.addEventListener('click', function (event) {"
        "    if (!event.isTrusted || event.button !== 0) { return; }"
        "    var link = linkOf(event);"
        "    if (!link || !link.isConnected || link.ownerDocument !== document) { return; }"
        "    var address = addressOf(link);"
        "    if (address) { handler.postMessage(address); }"
        "  }, true);"
        "})();";
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web);
    for (const bool top : {true, false}) {
        const char* handler = top ? kTopTapHandler : kFrameTapHandler;
        webkit_user_content_manager_register_script_message_handler_in_world(manager, handler,
                                                                             kLinkWorld);
        char* source = g_strdup_printf(kScript, top ? "true" : "false", handler);
        WebKitUserScript* script = webkit_user_script_new_for_world(
            source,
            top ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kLinkWorld, nullptr, nullptr);
        g_free(source);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

void WebKitLinkTaps::listen(WebKitWebView* web) {
    stop();
    manager_ = webkit_web_view_get_user_content_manager(web);
    g_signal_connect(
        manager_, (std::string("script-message-received::") + kTopTapHandler).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
            static_cast<WebKitLinkTaps*>(self)->note(webkit_javascript_result_get_js_value(result),
                                                     true);
        }),
        this);
    g_signal_connect(
        manager_, (std::string("script-message-received::") + kFrameTapHandler).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
            static_cast<WebKitLinkTaps*>(self)->note(webkit_javascript_result_get_js_value(result),
                                                     false);
        }),
        this);
}

void WebKitLinkTaps::stop() {
    if (manager_) {
        g_signal_handlers_disconnect_by_data(manager_, this);
        manager_ = nullptr;
    }
    lastTap_.reset();
}

void WebKitLinkTaps::note(JSCValue* value, bool topFrame) {
    if (!manager_ || !value || !jsc_value_is_string(value)) {
        return;
    }
    char* text = jsc_value_to_string(value);
    if (!text) {
        return;
    }
    const std::string address = text;
    g_free(text);
    if (address.empty() || address.size() > kTapAddressLimit) {
        lastTap_.reset();
        return;
    }
    lastTap_ = Tap{address, topFrame, g_get_monotonic_time()};
}

void WebKitLinkTaps::match(const std::string& url, WebViewNavigation& navigation) {
    if (!lastTap_) {
        return;
    }
    if (g_get_monotonic_time() - lastTap_->at > kTapLimitUs) {
        lastTap_.reset();
        return;
    }
    // Only the link's own navigation counts: a tap, no redirect, to the address the link
    // named when it was tapped.
    if (navigation.redirect || !navigation.userGesture ||
        navigation.type != WebViewNavigationType::LinkClicked || url != lastTap_->url) {
        return;
    }
    navigation.tappedLink = true;
    navigation.frame = lastTap_->topFrame ? WebViewFrame::Top : WebViewFrame::Inner;
    lastTap_.reset();
}

} // namespace zindle
