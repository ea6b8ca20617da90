#pragma once
// ScreenCapture: draws every visible window, back to front, as the screen shows it now
// (running animations at their present values) into an offscreen picture.
//
//   auto image = ScreenCapture::capture(2);   // 960 x 640 pixels of the 480 x 320 screen
//   ScreenCapture::writePNG("ball.png");

#include <memory>
#include <string>

namespace zindle {

class Image;

class ScreenCapture {
public:
    static std::shared_ptr<Image> capture(float scale = 1);
    static bool writePNG(const std::string& path, float scale = 1);
};

} // namespace zindle
