#pragma once
// InterfaceOrientation: how the interface is turned. LandscapeRight (3) has the home button
// on the right.

namespace zindle {

enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

} // namespace zindle
