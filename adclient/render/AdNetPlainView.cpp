/*
 * Its constructor only hands the frame to the touch-recording base, which does the rest.
 */
#include "adclient/render/AdNetPlainView.h"

namespace zindle {

AdNetPlainView::AdNetPlainView(const Rect& frame) : AdNetTouchRecordingView<View>(frame) {}

} // namespace zindle
