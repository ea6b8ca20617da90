/*
 * Keeps recently decoded pictures in a mutex-guarded list ordered from least to most recently
 * used, looked up by the exact encoded bytes. find moves a hit to the back of entries_. remember
 * drops any entry with the same bytes, then evicts from the front until both the count limit and
 * the pixel-byte limit leave room for the new entry. pixelBytes_ is the sum of the entries'
 * pixelBytes and is updated by every insert, erase and clear.
 */
#include "platform/graphics/ImageDecodeCache.h"

#include "platform/graphics/Image.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace zindle {

ImageDecodeCache& ImageDecodeCache::shared() {
    // Never destroyed: images may be decoded while static objects go away at exit.
    static ImageDecodeCache* const cache = new ImageDecodeCache;
    return *cache;
}

// Equal hashes only pick candidates; find and remember still compare the stored bytes in full
// before treating two entries as the same.
size_t ImageDecodeCache::hashOf(std::span<const uint8_t> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::shared_ptr<const Image> ImageDecodeCache::find(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaximumEncodedBytes) {
        return nullptr;
    }
    // Hashing happens before the lock, so the lock covers only the scan.
    const size_t hash = hashOf(bytes);
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->hash == hash && std::ranges::equal(it->bytes, bytes)) {
            // The image is copied out first because after the rotate the iterator points at a
            // different entry.
            auto image = it->image;
            std::rotate(it, it + 1, entries_.end()); // now the most recently used
            return image;
        }
    }
    return nullptr;
}

void ImageDecodeCache::remember(std::span<const uint8_t> bytes,
                                std::shared_ptr<const Image> image) {
    if (!image || bytes.empty() || bytes.size() > kMaximumEncodedBytes) {
        return;
    }
    // Four bytes per pixel: for example, 1000 x 1000 gives 4,000,000 bytes and is kept, while 1024
    // x 1025 gives 4,198,400 bytes, which exceeds 4,194,304 and is refused.
    const size_t pixels =
        size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * sizeof(uint32_t);
    if (pixels > kMaximumPixelBytes) {
        return;
    }
    const size_t hash = hashOf(bytes);
    const std::lock_guard lock(mutex_);
    // An earlier entry for the same bytes is removed first, so the bytes are never listed twice
    // and their pixels are not counted twice.
    std::erase_if(entries_, [&](const Entry& e) {
        const bool same = e.hash == hash && std::ranges::equal(e.bytes, bytes);
        if (same) {
            pixelBytes_ -= e.pixelBytes;
        }
        return same;
    });
    // The >= leaves room for the entry about to be added, so the count never exceeds
    // kMaximumPictures. Because pixels was already checked against the limit, emptying the list is
    // always enough.
    while (!entries_.empty() &&
           (entries_.size() >= kMaximumPictures || pixelBytes_ + pixels > kMaximumPixelBytes)) {
        pixelBytes_ -= entries_.front().pixelBytes;
        entries_.erase(entries_.begin());
    }
    entries_.push_back(
        {hash, std::vector<uint8_t>(bytes.begin(), bytes.end()), std::move(image), pixels});
    pixelBytes_ += pixels;
}

void ImageDecodeCache::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    pixelBytes_ = 0;
}

size_t ImageDecodeCache::count() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

size_t ImageDecodeCache::pixelBytes() const {
    const std::lock_guard lock(mutex_);
    return pixelBytes_;
}

} // namespace zindle
