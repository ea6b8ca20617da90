#pragma once
// AdMonitorPanel: the ad inspector shown over the app: a window of its own above every other
// one, covering the screen with a dark veil, and in it the inspector's report as scrollable
// text (newest ad first). While it shows it follows the inspector: each change is drawn on
// the next turn of the run loop. Key `I` in the window and the script command
// `inspector show|hide` toggle it.
//
//   auto panel = AdMonitorPanel::shared();
//   panel->show();      // or hide(), toggle()

#include <memory>
#include <string>

namespace zindle {

class AdMonitor;
class AdMonitorTextView;
class ScrollView;
class Window;

class AdMonitorPanel : public std::enable_shared_from_this<AdMonitorPanel> {
public:
    // Above alerts: the panel is a tool over the whole screen.
    static constexpr float kWindowLevel = 3000;

    // The simulator's one panel, reading AdMonitor::shared().
    static std::shared_ptr<AdMonitorPanel> shared();
    explicit AdMonitorPanel(std::shared_ptr<AdMonitor> inspector);

    void show();
    void hide();
    void toggle();
    bool isShown() const;
    // Lets the window go and stops following the inspector (before the program ends).
    void close();
    // Builds the text again from the inspector's report.
    void refresh();
    // A first line over the report saying that the session is being recorded or replayed
    // (empty: none).
    void setSessionNote(std::string note);
    const std::string& sessionNote() const { return sessionNote_; }
    const std::shared_ptr<AdMonitorTextView>& textView() const { return text_; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scroll_; }

private:
    void build();
    void scheduleRefresh();

    std::shared_ptr<AdMonitor> inspector_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<AdMonitorTextView> text_;
    bool refreshPending_ = false;
    std::string sessionNote_;
};

} // namespace zindle
