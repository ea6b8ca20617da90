#pragma once
// FlexPictures: the pictures the sample flex ads name as their assets, drawn with Cairo at
// start-up like the other sample pictures and served under /static/iphone/flex/<name>.png:
// "orb" (40 x 40, a glossy answer ball, shown bevelled) and "stars" (36 x 36, three stars on
// a tile).
//
//   for (const auto& name : FlexPictures::names()) serve(FlexPictures::path(name), ...);

#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

class FlexPictures {
public:
    static constexpr int kOrbSize = 40;
    static constexpr int kStarsSize = 36;
    static constexpr const char* kFolder = "/static/iphone/flex/";

    static const std::vector<std::string>& names();
    // PNG bytes; empty for an unknown name.
    static std::string picture(std::string_view name);
    // The path the server serves the picture at.
    static std::string path(std::string_view name);
};

} // namespace zindle::adserver
