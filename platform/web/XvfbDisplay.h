#pragma once
// XvfbDisplay: makes sure the process has an X display for the web engine. A DISPLAY that is
// already set is used as it is; without one a private Xvfb is started on a display number it
// picks itself (-displayfd) and DISPLAY is set to it. The server ends with the program: the
// kernel sends it SIGTERM when the thread that started it (the main thread) ends, so it never
// outlives a crash either; stop() ends it earlier.
//
//   if (!XvfbDisplay::ensure()) {
//       GTEST_SKIP() << XvfbDisplay::failureReason();
//   }

#include <string>

namespace zindle {

class XvfbDisplay {
public:
    // Main thread only (it may change DISPLAY). Idempotent: answers whether a display is set.
    static bool ensure();
    // Why ensure() failed (empty while it has not).
    static std::string failureReason();
    // The display this process started (":N"), or empty when it started none.
    static std::string startedDisplay();
    // Ends the server this process started, if any, and clears DISPLAY when it named it.
    static void stop();
};

} // namespace zindle
