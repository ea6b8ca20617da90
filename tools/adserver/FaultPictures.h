#pragma once
// FaultPictures: the PNG files of the bomb and big faults. Both are valid one-bit grey PNGs
// of blank rows, so the files stay small while their headers promise many pixels: the bomb
// declares 30000 x 30000 (900 million pixels, about 110 KiB on the wire), the big picture
// 8192 x 8192 (about 8 KiB). Each is made once, on first use.
//
//   response.set_content(FaultPictures::bomb(), "image/png");

#include <string>

namespace zindle::adserver {

class FaultPictures {
public:
    static constexpr int kBombSide = 30000;
    static constexpr int kBigSide = 8192;

    static const std::string& bomb();
    static const std::string& big();
    // A one-bit grey PNG of blank rows.
    static std::string blank(int width, int height);
};

} // namespace zindle::adserver
