#include "platform/graphics/Image.h"

#include "platform/graphics/ImageDecodeCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Every buffer the decoder asks for goes through these, so that no input makes it allocate
// more than Image::kMaximumDecoderAllocation bytes at once. New buffers start zeroed: the JPEG
// decoder uses the Huffman tables a scan names even when the file never defined them, and
// tables left in reused memory would send it reading far past them (or show the last
// picture's data); zeroed tables read every code as an empty one, a flat picture.
thread_local size_t largestDecoderRequest = 0; // granted, since the last look

bool decoderMayAllocate(size_t size) {
    if (size > zindle::Image::kMaximumDecoderAllocation) {
        return false;
    }
    largestDecoderRequest = std::max(largestDecoderRequest, size);
    return true;
}

void* decoderMalloc(size_t size) {
    return decoderMayAllocate(size) ? std::calloc(1, size) : nullptr;
}

void* decoderRealloc(void* p, size_t size) {
    return decoderMayAllocate(size) ? std::realloc(p, size) : nullptr;
}

} // namespace

#define STBI_MALLOC(size) decoderMalloc(size)
#define STBI_REALLOC(p, size) decoderRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>

namespace zindle {

namespace {

float validScale(float scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

uint8_t premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 127) / 255);
}

// Straight RGBA rows into a new premultiplied ARGB32 cairo surface (none on failure).
cairo_surface_t* surfaceFromRGBA(int width, int height, const uint8_t* rgba) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* src = rgba + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t a = src[4 * x + 3];
            row[x] = (uint32_t(a) << 24) | (uint32_t(premultiply(src[4 * x], a)) << 16) |
                     (uint32_t(premultiply(src[4 * x + 1], a)) << 8) |
                     uint32_t(premultiply(src[4 * x + 2], a));
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Whether the decoder may be given these JPEG bytes. One pass counts every "FF DA" (a scan,
// weighted by the components its header names) and "FF C4" pair (a Huffman table segment):
// the decoder meets a marker only as such a pair, so the counts bound its scans and table
// segments. The decoder also writes past its Huffman tables when one table declares more
// than 256 codes; such files are refused too: every FF C4 pair (at most
// kMaximumJPEGTableSegments of them, each read over at most 64 KiB) is read as a table
// definition, the way the decoder reads it.
bool jpegWithinBounds(std::span<const uint8_t> bytes) {
    const size_t size = bytes.size();
    int scans = 0;
    int tableSegments = 0;
    const uint8_t* const first = bytes.data();
    const uint8_t* const last = first + size - 1; // a pair starts before the last byte
    for (const uint8_t* p = first; size >= 2 && p < last; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(last - p)));
        if (!p) {
            break;
        }
        if (p[1] == 0xDA) {
            // Components in scan: the byte after the segment's length (1 to 4; others fail).
            const size_t at = size_t(p - first) + 4;
            scans += at < size ? std::clamp<int>(bytes[at], 1, 4) : 1;
            if (scans > zindle::Image::kMaximumJPEGScans) {
                return false;
            }
        } else if (p[1] == 0xC4 && ++tableSegments > zindle::Image::kMaximumJPEGTableSegments) {
            return false;
        }
    }
    if (tableSegments == 0) {
        return true;
    }
    for (size_t i = 0; i + 1 < size; ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xC4) {
            continue;
        }
        size_t p = i + 2;
        auto next = [&] { return p < size ? int(bytes[p++]) : 0; };
        int length = next() << 8;
        length = (length | next()) - 2;
        while (length > 0 && p < size) {
            const int q = next();
            if ((q >> 4) > 1 || (q & 15) > 3) {
                break; // the decoder stops here too
            }
            int codes = 0;
            for (int k = 0; k < 16; ++k) {
                codes += next();
            }
            if (codes > 256) {
                return false;
            }
            p += size_t(codes);
            length -= 17 + codes;
        }
    }
    return true;
}

const cairo_user_data_key_t decodedPixelsKey{};

void freeDecodedPixels(void* pixels) {
    stbi_image_free(pixels);
}

// Straight RGBA rows from the decoder turned, in place, into the premultiplied native-endian
// ARGB32 rows of a cairo surface that takes the buffer over (and frees it with itself). None
// on failure, and the buffer is freed then too.
cairo_surface_t* surfaceAdoptingDecodedRGBA(int width, int height, stbi_uc* rgba) {
    const int stride = width * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != stride) {
        cairo_surface_t* copy = surfaceFromRGBA(width, height, rgba);
        stbi_image_free(rgba);
        return copy;
    }
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* px = rgba + 4 * i;
        const uint8_t a = px[3];
        const uint32_t argb = (uint32_t(a) << 24) | (uint32_t(premultiply(px[0], a)) << 16) |
                              (uint32_t(premultiply(px[1], a)) << 8) |
                              uint32_t(premultiply(px[2], a));
        std::memcpy(px, &argb, 4);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(rgba, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &decodedPixelsKey, rgba, freeDecodedPixels) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        stbi_image_free(rgba);
        return nullptr;
    }
    return surface;
}

// Only a JPEG can start with 0xFF (PNG and GIF have their own signatures).
bool withinWorkBounds(std::span<const uint8_t> bytes) {
    return bytes.empty() || bytes[0] != 0xFF || jpegWithinBounds(bytes);
}

// The header's size, when it is one the decoder is allowed to allocate for; the bytes have
// passed withinWorkBounds().
std::optional<Image::PixelSize> headerSizeOfBoundedBytes(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                               &channels)) {
        return std::nullopt;
    }
    const Image::PixelSize size{width, height};
    if (width <= 0 || height <= 0 || width > Image::maxDimension || height > Image::maxDimension ||
        size.pixels() > Image::kMaximumDecodedPixels) {
        return std::nullopt;
    }
    return size;
}

std::optional<Image::PixelSize> headerSize(std::span<const uint8_t> bytes) {
    if (!withinWorkBounds(bytes)) {
        return std::nullopt;
    }
    return headerSizeOfBoundedBytes(bytes);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Image::Image(cairo_surface_t* surface, float scale)
    : surface_(surface), width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)), scale_(validScale(scale)) {}

Image::~Image() {
    if (surface_) {
        cairo_surface_destroy(surface_);
    }
}

std::shared_ptr<Image> Image::imageWithData(std::span<const uint8_t> bytes, float scale) {
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
        return nullptr;
    }
    if (!withinWorkBounds(bytes)) {
        return nullptr;
    }
    // Pictures are immutable: one decoded from the same bytes lately lends its pixels.
    ImageDecodeCache& decoded = ImageDecodeCache::shared();
    if (auto known = decoded.find(bytes)) {
        return std::shared_ptr<Image>(new Image(cairo_surface_reference(known->surface_), scale));
    }
    // The header first, so that a hostile size is refused before anything is allocated.
    const auto declared = headerSizeOfBoundedBytes(bytes);
    if (!declared) {
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 4);
    if (!pixels) {
        return nullptr;
    }
    if (width != declared->width || height != declared->height) {
        stbi_image_free(pixels); // the decoder read another size than the header said
        return nullptr;
    }
    cairo_surface_t* surface = surfaceAdoptingDecodedRGBA(width, height, pixels);
    if (!surface) {
        return nullptr;
    }
    auto image = std::shared_ptr<Image>(new Image(surface, scale));
    decoded.remember(bytes, image);
    return image;
}

std::optional<Image::PixelSize> Image::decodableSize(std::span<const uint8_t> bytes) {
    return headerSize(bytes);
}

size_t Image::takeLargestDecoderRequestForTesting() {
    return std::exchange(largestDecoderRequest, 0);
}

std::shared_ptr<Image> Image::imageWithData(std::string_view bytes, float scale) {
    return imageWithData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    // Refuse files far larger than any picture we accept could be.
    in.seekg(0, std::ios::end);
    const auto length = in.tellg();
    if (length <= 0 || length > std::streamoff(256) * 1024 * 1024) {
        return nullptr;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        return nullptr;
    }
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    const bool twice = name.size() >= 3 && name.compare(name.size() - 3, 3, "@2x") == 0;
    return imageWithData(std::span<const uint8_t>(bytes), twice ? 2 : 1);
}

std::shared_ptr<Image> Image::fromRGBA(int width, int height, std::span<const uint8_t> rgba,
                                       float scale) {
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension ||
        rgba.size() < size_t(width) * size_t(height) * 4) {
        return nullptr;
    }
    cairo_surface_t* surface = surfaceFromRGBA(width, height, rgba.data());
    if (!surface) {
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::filled(int width, int height, const Color& color, float scale) {
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension) {
        return nullptr;
    }
    auto channel = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    const uint8_t px[4] = {channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        std::memcpy(&rgba[i], px, 4);
    }
    return fromRGBA(width, height, rgba, scale);
}

std::shared_ptr<Image> Image::fromCairoSurface(cairo_surface_t* surface, float scale) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return nullptr;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return std::shared_ptr<Image>(new Image(copy, scale));
}

Size Image::size() const {
    return {static_cast<float>(width_) / scale_, static_cast<float>(height_) / scale_};
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return Color::clear();
    }
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t px = 0;
    std::memcpy(&px, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    const float a = float((px >> 24) & 0xff);
    if (a == 0) {
        return Color::clear();
    }
    return {float((px >> 16) & 0xff) / a, float((px >> 8) & 0xff) / a, float(px & 0xff) / a,
            a / 255};
}

std::vector<uint8_t> Image::pngData() const {
    std::vector<uint8_t> out;
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS) {
        out.clear();
    }
    return out;
}

bool Image::writePNG(const std::string& path) const {
    const auto bytes = pngData();
    if (bytes.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace zindle
