// image_fuzz: feeds arbitrary bytes to Image::imageWithData. A picture that decodes has a
// size within the limits and the scale it was given, answers pixelAt inside and outside
// itself, and (when small) writes PNG bytes that decode again to the same pixels. Any crash,
// sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/image_fuzz/corpus (progressive.jpg among them, made by the tests' JPEGWriter),
// new inputs kept in build/fuzz/corpus/image_fuzz, and -timeout=1: an input that takes more
// than a second is a finding, since decoding work is bounded (Image's scan and table counts).

#include "platform/graphics/Image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, int width, int height) {
    std::fprintf(stderr, "image_fuzz: %s (%d x %d pixels)\n", what, width, height);
    std::abort();
}

bool samePixel(const zindle::Color& a, const zindle::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = zindle::Image::imageWithData(std::span<const uint8_t>(data, size), 2);
    if (!image) {
        return 0;
    }
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    if (width <= 0 || height <= 0 || width > zindle::Image::maxDimension ||
        height > zindle::Image::maxDimension ||
        int64_t(width) * height > zindle::Image::kMaximumDecodedPixels) {
        fault("decoded size out of bounds", width, height);
    }
    if (image->scale() != 2 || image->size().width * 2 != float(width) ||
        image->size().height * 2 != float(height)) {
        fault("scale not kept", width, height);
    }
    for (auto [x, y] : {std::pair{0, 0}, {width - 1, height - 1}, {-1, 0}, {width, height}}) {
        zindle::Color c = image->pixelAt(x, y);
        if (!(c.a >= 0 && c.a <= 1)) {
            fault("pixel with alpha out of range", width, height);
        }
    }

    // The PNG round trip over every pixel is kept to small pictures to keep the fuzzer fast.
    if (int64_t(width) * height > 256 * 256) {
        return 0;
    }
    std::vector<uint8_t> png = image->pngData();
    if (png.empty()) {
        fault("no PNG bytes for a decoded picture", width, height);
    }
    auto again = zindle::Image::imageWithData(std::span<const uint8_t>(png));
    if (!again || again->pixelWidth() != width || again->pixelHeight() != height) {
        fault("written PNG does not decode to the same size", width, height);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!samePixel(image->pixelAt(x, y), again->pixelAt(x, y))) {
                fault("written PNG does not decode to the same pixels", width, height);
            }
        }
    }
    return 0;
}
