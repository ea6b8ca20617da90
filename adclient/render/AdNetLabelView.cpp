/*
 * Builds a touch-recording label with the given frame; nothing more.
 */
#include "adclient/render/AdNetLabelView.h"

namespace zindle {

AdNetLabelView::AdNetLabelView(const Rect& frame) : AdNetTouchRecordingView<Label>(frame) {}

} // namespace zindle
