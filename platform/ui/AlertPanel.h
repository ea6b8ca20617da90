#pragma once
// AlertPanel: a modal panel of buttons shown in a window of its own (alert views, action
// sheets). The application presses a button of the topmost panel for scripts and tests.

namespace zindle {

class AlertPanel {
public:
    virtual ~AlertPanel() = default;
    // Presses the button at an index as a finger would; false for an index with no button.
    virtual bool pressButton(int index) = 0;
};

} // namespace zindle
