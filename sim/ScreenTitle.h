#pragma once
// ScreenTitle: what is on screen in a few words, for the simulator's window title: the
// title of an alert when one shows, else what the app says its screen shows.
//
//   window.setTitle(ScreenTitle::describe(appDelegate));

#include <memory>
#include <string>

namespace zindle {

class ZindleAppDelegate;

class ScreenTitle {
public:
    static std::string describe(const std::shared_ptr<ZindleAppDelegate>& app);
};

} // namespace zindle
