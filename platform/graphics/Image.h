#pragma once
// Image: an immutable picture in memory (premultiplied 32-bit pixels) with a scale factor: a
// "@2x" picture of 100 x 60 pixels is 50 x 30 points. Decoded from PNG, JPEG or GIF bytes
// (the first frame of a GIF); anything else gives none. Written back as PNG.
//
// Decoded bytes come from outside, so their size is read from the header first and a picture
// of more than kMaximumDecodedPixels pixels, or wider or taller than maxDimension, is refused
// before anything is decoded. The decoder itself may not ask for more than
// kMaximumDecoderAllocation bytes at once, which stops compressed data that inflates far
// beyond what its header declares. The decoded pixels become the picture's own, unconverted
// copy: no second buffer of the whole picture is made.
//
// Bytes bound work too: a JPEG may hold at most kMaximumJPEGScans scans (each counted once per
// component it covers, since each is one pass over that component's blocks) and at most
// kMaximumJPEGTableSegments Huffman table segments, counted as every "FF DA" and "FF C4" pair
// of the bytes (more than the decoder can meet), so a small file cannot ask for minutes of
// decoding; PNG and GIF decoding is linear in the bytes and the pixels. One linear pass counts
// them before the header is read. A picture over a bound is refused like one that does not
// decode. Decoding may take a good part of a second for the largest pictures: callers on the
// main thread decode outside input on a background task (BackgroundTask).
//
//   auto image = Image::imageWithData(bytes);      // nullptr when the bytes are no image
//   context.drawImageAtPoint(*image, {4, 4});
//   std::vector<uint8_t> png = image->pngData();

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace zindle {

class Image : public std::enable_shared_from_this<Image> {
public:
    // Pictures larger than this many pixels on a side are refused (hostile input).
    static constexpr int maxDimension = 8192;
    // Decoded pictures hold at most this many pixels (2048 x 2048, 16 MiB of pixels).
    static constexpr int64_t kMaximumDecodedPixels = int64_t(2048) * 2048;
    // The largest single buffer the decoder gets: a picture of the most pixels at 16 bits
    // per channel with four channels, plus a filter byte per row.
    static constexpr size_t kMaximumDecoderAllocation =
        size_t(kMaximumDecodedPixels) * 8 + size_t(maxDimension);
    // The scans a JPEG may hold, each counted once per component it names. Ordinary
    // progressive pictures hold about ten scans of one or three components.
    static constexpr int kMaximumJPEGScans = 32;
    // The Huffman table segments a JPEG may hold (ordinary pictures: one to a dozen).
    static constexpr int kMaximumJPEGTableSegments = 64;

    struct PixelSize {
        int width = 0;
        int height = 0;
        int64_t pixels() const { return int64_t(width) * height; }
        bool operator==(const PixelSize&) const = default;
    };
    // The size in pixels that the header of the bytes declares, when it is a picture this
    // class would decode (a known format within the bounds above); nothing is decoded.
    static std::optional<PixelSize> decodableSize(std::span<const uint8_t> bytes);
    // The largest buffer the decoder was given on this thread since the last call (tests).
    static size_t takeLargestDecoderRequestForTesting();

    static std::shared_ptr<Image> imageWithData(std::span<const uint8_t> bytes, float scale = 1);
    static std::shared_ptr<Image> imageWithData(std::string_view bytes, float scale = 1);
    // Reads and decodes a file; a name ending in "@2x" before its extension is scale 2.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // Rows of straight (not premultiplied) RGBA bytes, width * height * 4 of them.
    static std::shared_ptr<Image> fromRGBA(int width, int height, std::span<const uint8_t> rgba,
                                           float scale = 1);
    // A picture of one colour (tests, placeholders).
    static std::shared_ptr<Image> filled(int width, int height, const Color& color,
                                         float scale = 1);
    // Takes a snapshot of a cairo image surface.
    static std::shared_ptr<Image> fromCairoSurface(cairo_surface_t* surface, float scale);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Size in points: pixels divided by the scale.
    Size size() const;
    float scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }

    // The pixel at (x, y) in pixels, straight alpha; clear outside the picture.
    Color pixelAt(int x, int y) const;

    // PNG bytes of the picture (empty if encoding failed).
    std::vector<uint8_t> pngData() const;
    bool writePNG(const std::string& path) const;

    // The backing cairo surface (owned by the image; never modified).
    cairo_surface_t* cairoSurface() const { return surface_; }

private:
    Image(cairo_surface_t* surface, float scale);
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    float scale_ = 1;
};

} // namespace zindle
