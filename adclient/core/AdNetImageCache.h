#pragma once
// AdNetImageCache: the ad client's folder of pictures (browser icons, ad pictures) below the
// documents folder, in "adnet/image_cache". A picture counts as cached while its file is at
// most kFreshnessInterval seconds old; fetching does not look at the age. One instance per
// process:
//
//   auto cache = AdNetImageCache::sharedCache();
//   if (!cache->imageIsInCache("back")) { ...download, then cache->storeImageData(bytes, "back"); }
//   auto icon = cache->fetchImageNamed("back");
//
// A picture is kept as the bytes it was downloaded as (PNG, JPEG or GIF), so storing it costs
// no encoding. The folder is bounded: at most kMaximumFileCount files of at most
// kMaximumFileSize bytes each and kMaximumTotalBytes together. Storing, fetching and finding
// a fresh file set its access date on the program's clock, and when a store goes over a bound the
// files used least recently go first. At the first use in a run the folder loses the temporary
// files of writes that were cut short, and anything over the bounds.
//
// Decoded pictures are kept in memory beside their files, up to kMemoryEntries of them, and
// are handed out again for as long as the file is the one they were read from or written to
// (same file stamp): a load then costs one file status instead of a read and a decode.
//
// Names come from outside (ad answers), so a name that could leave the folder (empty, with a
// "/", "..", or a NUL byte), that cannot be a file name (longer than kMaximumNameLength
// bytes) or that starts with "." (the shape of the temporary files of writes,
// ".NAME.tmp-XXXXXX") is refused: nothing is stored, it is never in the cache, and fetching
// it gives none. The bounds count every file of the folder, temporary ones too.

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class AdNetImageCache {
    struct Token {};

public:
    // About 36.4 days; a file exactly this old still counts.
    static constexpr double kFreshnessInterval = 3141592;
    // Larger files are neither stored nor read.
    static constexpr size_t kMaximumFileSize = 1024 * 1024;
    // The bounds of the folder.
    static constexpr size_t kMaximumFileCount = 500;
    static constexpr uint64_t kMaximumTotalBytes = 20 * 1024 * 1024;
    // The longest file name the file system takes, in bytes.
    static constexpr size_t kMaximumNameLength = 255;
    // Decoded pictures kept in memory; beyond this the oldest is let go.
    static constexpr size_t kMemoryEntries = 32;

    // The instance, made on first use.
    static std::shared_ptr<AdNetImageCache> sharedCache();
    // The first allocation makes the instance; every later one yields nullptr.
    static std::shared_ptr<AdNetImageCache> alloc();
    explicit AdNetImageCache(Token) {}

    // The folder, made (with its parents) when the class is first used.
    static std::string imageCacheDirectory();
    // True for a name that stays inside the folder and can be a file name there.
    static bool isAcceptableName(std::string_view name);

    // Writes the bytes of a picture under the name, as they are, creating or replacing the
    // file atomically; then makes room within the bounds. The picture they decode to, when the
    // caller has it, is kept for the next fetch. False (and nothing written) for a refused
    // name, no bytes or more than kMaximumFileSize, or a failed write.
    bool storeImageData(std::span<const uint8_t> bytes, std::string_view name,
                        const std::shared_ptr<Image>& decoded = nullptr);
    // Stores the picture's PNG encoding (storeImageData); false for no picture.
    bool storeImage(const std::shared_ptr<Image>& image, std::string_view name);
    // The file exists, has a modification date, and is no more than kFreshnessInterval old.
    // A fresh picture counts as used now.
    bool imageIsInCache(std::string_view name) const;
    // The picture decoded from the file, fresh or not; nullptr when missing or undecodable.
    // A picture handed out counts as used now.
    std::shared_ptr<Image> fetchImageNamed(std::string_view name) const;
    // The picture kept in memory for the file as it is now, without reading or decoding
    // anything (one file status): nullptr when none is kept, and fetchImageNamed() must read
    // the file. A picture handed out counts as used now.
    std::shared_ptr<Image> rememberedImageNamed(std::string_view name) const;

    // A use writes the file's access date only when the one it has is older than this
    // (seconds): uses a moment apart order the files alike, and a busy run writes nothing
    // per use.
    static constexpr double kUseResolution = 1.0;

    // Forgets the instance and the class set-up, so the next use starts afresh in the
    // current documents folder (tests only).
    static void resetForTesting();

private:
    struct Remembered {
        std::string name;
        FileManager::Stamp stamp;
        std::shared_ptr<Image> image;
        double used = -1; // the access date last written for the file, seconds since 1970
    };

    static std::string pathForName(std::string_view name);
    // Counts a use of the file now: sets its access date, unless the one it has (when known)
    // is at most kUseResolution old. Gives the access date the file has afterwards.
    static double noteUse(const std::string& path, double lastUse);
    void remember(std::string_view name, const FileManager::Stamp& stamp,
                  const std::shared_ptr<Image>& image, double used = -1) const;
    void forget(const std::vector<std::string>& names) const;

    // Most recently used last. Guarded: the cache is a process-wide service.
    mutable std::mutex memoryMutex_;
    mutable std::vector<Remembered> memory_;
};

} // namespace zindle
