#pragma once
// The app's entry: the main layout (the main window and the application delegate) and the
// main loop. The simulator calls these after setting up the screen and its input.
//
//   return zindle::applicationMain(argc, argv);

#include "app/Classes/RandomSource.h"

#include <memory>

namespace zindle {

class ZindleAppDelegate;

// The main window (the whole screen) and the delegate with that window connected; the
// answer screen carries the ad banner when showsAds is true.
std::shared_ptr<ZindleAppDelegate>
loadMainLayout(std::shared_ptr<RandomSource> random = RandomSource::system(),
               bool showsAds = false);

// Launches the app and runs the main run loop until it quits; answers the exit status.
int applicationMain(int argc, char** argv,
                    std::shared_ptr<RandomSource> random = RandomSource::system());

} // namespace zindle
