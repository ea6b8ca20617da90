#pragma once
// ImageDecodeCache: the pictures decoded most recently, by their exact bytes. Ads come back in
// rotation and fetch the same picture again each time; decoding it is the costliest step of
// showing one, so a picture whose bytes were decoded lately is not decoded again. Images are
// immutable, so the cached one's pixels are shared. Bounded by the number of pictures, by the
// size of each picture's bytes and by the pixel memory of all of them; the least recently
// used picture goes first. Safe to use from any thread.
//
//   if (auto known = ImageDecodeCache::shared().find(bytes)) { ... }
//   ImageDecodeCache::shared().remember(bytes, decoded);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zindle {

class Image;

class ImageDecodeCache {
public:
    static constexpr size_t kMaximumPictures = 16;
    // Larger files are rare in ads and cheap to keep out: they are decoded every time.
    static constexpr size_t kMaximumEncodedBytes = 256 * 1024;
    static constexpr size_t kMaximumPixelBytes = 4 * 1024 * 1024;

    static ImageDecodeCache& shared();

    // The picture decoded from exactly these bytes, if it is still kept.
    std::shared_ptr<const Image> find(std::span<const uint8_t> bytes);
    // Keeps a picture decoded from these bytes, unless it is too large to keep.
    void remember(std::span<const uint8_t> bytes, std::shared_ptr<const Image> image);
    void clear();
    size_t count() const;
    size_t pixelBytes() const;

private:
    struct Entry {
        size_t hash = 0;
        std::vector<uint8_t> bytes;
        std::shared_ptr<const Image> image;
        size_t pixelBytes = 0;
    };
    static size_t hashOf(std::span<const uint8_t> bytes);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_; // least recently used first
    size_t pixelBytes_ = 0;
};

} // namespace zindle
