#pragma once
// FlexMarkup: the "markup" dictionaries of the sample flex ads, banners whose views, pictures
// and animations the ad client builds from the answer alone. Two designs:
//   "pages"  three pages to swipe through (labels, a picture), beside a bevelled ball picture
//            on a gradient and a spinning, fading box that pulses on a click;
//   "pulse"  one page whose ball pulses while its headline slides and fades in, then its
//            second line.
// Their assets are the server's FlexPictures, named under the base URL of the request.
//
//   Value markup = FlexMarkup::markup("pages", "http://127.0.0.1:8080");

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace zindle::adserver {

class FlexMarkup {
public:
    static const std::vector<std::string>& designs();
    // The markup of a design with its asset URLs under base; none for an unknown design.
    static Value markup(std::string_view design, std::string_view base);
};

} // namespace zindle::adserver
