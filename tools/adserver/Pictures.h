#pragma once
// Pictures: the images adnet-server serves, drawn with Cairo at start-up and kept as PNG
// bytes: the embedded browser's four toolbar icons, one action icon per action word, 38 x 38
// icons for text ads (also by name: sun, diamond, leaf, and lens, the search ads' tile) and
// 320 x 48 picture banners.

#include <cairo.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

class Pictures {
public:
    static constexpr int kBrowserIconSize = 30;
    static constexpr int kActionIconSize = 30;
    static constexpr int kAdIconSize = 38;
    static constexpr int kBannerWidth = 320;
    static constexpr int kBannerHeight = 48;
    static constexpr int kSampleCount = 3; // ad icons and banners 1 to 3

    static const std::vector<std::string>& browserIconNames();
    static const std::vector<std::string>& actionWords();

    // PNG bytes; empty for an unknown name or word.
    static std::string browserIcon(std::string_view name);
    static std::string actionIcon(std::string_view word);
    // Sample n (1 based).
    static std::string adIcon(int n);
    static std::string banner(int n);
    // 38 x 38 pictures by name (pictureNames()); empty for an unknown name.
    static const std::vector<std::string>& pictureNames();
    static std::string picture(std::string_view name);

    // PNG bytes of a width x height drawing on a transparent ARGB surface.
    static std::string png(int width, int height, const std::function<void(cairo_t*)>& draw);
};

} // namespace zindle::adserver
