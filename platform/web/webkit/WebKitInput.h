#pragma once
// WebKitInput: the user's input on an engine view that lives in an offscreen window, as
// synthetic pointer events handed to the toolkit: a tap is a motion, a press and a release of
// the first button at one point; a drag is a smooth scroll. Points are the view's, its top
// left at 0, 0. A view not yet realised gets nothing.
//
//   WebKitInput::click(web, 160, 50);
//   WebKitInput::scroll(web, 160, 100, 0, 120);   // 120 points down

typedef struct _WebKitWebView WebKitWebView;

namespace zindle {

class WebKitInput {
public:
    static void click(WebKitWebView* web, float x, float y);
    // False when the view could take no event (not yet realised).
    static bool scroll(WebKitWebView* web, float x, float y, float dx, float dy);
};

} // namespace zindle
