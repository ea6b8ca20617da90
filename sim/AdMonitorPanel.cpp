/*
 * Shows the ad inspector's report in a full-screen window of its own, built lazily on first show
 * or refresh and kept when hidden, so showing it again only refreshes and makes it visible. The
 * panel keeps the inspector's only onChange slot while it exists. While shown, each change posts
 * one refresh to the main run loop, and refreshPending_ folds a burst of changes into a single
 * redraw. close() drops the window and clears onChange.
 */
#include "sim/AdMonitorPanel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sim/AdMonitor.h"
#include "sim/AdMonitorText.h"
#include "sim/AdMonitorTextView.h"

namespace zindle {

// Built on the first call. make_shared matters: build() relies on weak_from_this(), which is empty
// for a panel not owned by a shared_ptr.
std::shared_ptr<AdMonitorPanel> AdMonitorPanel::shared() {
    static std::shared_ptr<AdMonitorPanel> instance =
        std::make_shared<AdMonitorPanel>(AdMonitor::shared());
    return instance;
}

AdMonitorPanel::AdMonitorPanel(std::shared_ptr<AdMonitor> inspector)
    : inspector_(std::move(inspector)) {}

// Runs again on every show and refresh, but only the first call after construction or close()
// builds anything.
void AdMonitorPanel::build() {
    if (window_) {
        return;
    }
    const Rect screen = Screen::mainScreen()->bounds();
    window_ = std::make_shared<Window>(screen);
    window_->setWindowLevel(kWindowLevel);
    window_->setBackgroundColor(Color::rgba(0.05f, 0.06f, 0.09f, 0.88f));
    window_->setOpaque(false);
    // Inset 4 points on every side of the screen so the veil shows around the text.
    scroll_ = std::make_shared<ScrollView>(Rect(4, 4, screen.width() - 8, screen.height() - 8));
    scroll_->setClipsToBounds(true);
    scroll_->setBackgroundColor(Color::clear());
    scroll_->setOpaque(false);
    // Zero height at first; setLines makes it as tall as its lines.
    text_ = std::make_shared<AdMonitorTextView>(Rect(0, 0, scroll_->frame().width(), 0));
    scroll_->addSubview(text_);
    window_->addSubview(scroll_);

    // Follow the inspector while shown; the inspector outlives the panel's interest in it.
    std::weak_ptr<AdMonitorPanel> weak = weak_from_this();
    // Replaces any earlier onChange. Changes that arrive while the panel is hidden are not queued,
    // because show() rebuilds everything from the current report.
    inspector_->onChange = [weak] {
        if (auto panel = weak.lock(); panel && panel->isShown()) {
            panel->scheduleRefresh();
        }
    };
}

void AdMonitorPanel::show() {
    build();
    refresh();
    window_->setVisible(true);
}

void AdMonitorPanel::hide() {
    if (window_) {
        window_->setVisible(false);
    }
}

void AdMonitorPanel::toggle() {
    if (isShown()) {
        hide();
    } else {
        show();
    }
}

void AdMonitorPanel::close() {
    if (!window_) {
        return;
    }
    window_->setVisible(false);
    // Without this the inspector would keep calling a lambda that can only find a panel with no
    // window.
    inspector_->onChange = nullptr;
    text_.reset();
    scroll_.reset();
    window_.reset();
}

bool AdMonitorPanel::isShown() const {
    return window_ && window_->isVisible();
}

// Clearing the flag here makes a refresh already posted by scheduleRefresh do nothing, so a direct
// call is not drawn a second time.
void AdMonitorPanel::refresh() {
    build();
    refreshPending_ = false;
    auto lines = AdMonitorText::lines(inspector_->report());
    if (!sessionNote_.empty()) {
        // The session note goes in as a bold, unindented, red first line above the report's own
        // heading.
        lines.insert(lines.begin(), {sessionNote_, AdMonitorText::failedColor(), 0, true});
    }
    text_->setLines(std::move(lines));
    // Must come after setLines, which has just set the text view's height that the scroll view
    // needs.
    scroll_->setContentSize(text_->frame().size);
    View::noteDisplayChange();
}

void AdMonitorPanel::setSessionNote(std::string note) {
    sessionNote_ = std::move(note);
    if (isShown()) {
        scheduleRefresh();
    }
}

void AdMonitorPanel::scheduleRefresh() {
    // Events come in bursts (a download's start, end and the step after it): one redraw
    // for the burst, on the next turn of the loop.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    std::weak_ptr<AdMonitorPanel> weak = weak_from_this();
    RunLoop::main().post([weak] {
        if (auto panel = weak.lock(); panel && panel->refreshPending_) {
            panel->refresh();
        }
    });
}

} // namespace zindle
