#pragma once
// AppResources: the app's resource folder (ball pictures; the main bundle's resources folder
// unless set) and loading a picture by name.
// A name like "3.png" prefers its sharper "3@2x.png" twin when there is one, which draws at
// the same size in points.
//
//   auto ball = AppResources::imageNamed("3.png");   // nullptr when there is no such picture

#include <memory>
#include <string>
#include <string_view>

namespace zindle {

class Image;

class AppResources {
public:
    static std::string directory();
    // An empty text goes back to the main bundle's folder.
    static void setDirectory(const std::string& directory);
    static std::shared_ptr<Image> imageNamed(std::string_view name);
};

} // namespace zindle
