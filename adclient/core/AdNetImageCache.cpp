/*
 * Keeps image files in one folder under the documents directory, plus a small in-memory list of
 * decoded images. The folder is made, cleared of temporary files and trimmed once, on first use.
 * Each store writes the file, stamps its dates with the program clock, remembers the decoded image
 * and trims again. Reads check the memory list against the file's stamp, then fall back to reading
 * and decoding the file. Modification dates decide freshness, and access dates decide which files
 * a trim removes first.
 */
#include "adclient/core/AdNetImageCache.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace zindle {

namespace {

// Guards only the shared-instance slot; the folder set-up and the memory list each have their own
// mutex.
std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AdNetImageCache>& sharedCacheSlot() {
    static std::shared_ptr<AdNetImageCache> instance;
    return instance;
}

struct ClassSetUp {
    std::mutex mutex;
    std::optional<std::string> directory;
};

ClassSetUp& classSetUp() {
    static ClassSetUp state;
    return state;
}

// Removes files from the folder until it holds at most kMaximumFileCount files of at most
// kMaximumTotalBytes together, those used least recently first (by access date, then name),
// and any single file over kMaximumFileSize. Gives the names removed.
std::vector<std::string> trimFolder(const std::string& folder) {
    struct File {
        std::string name;
        uint64_t size = 0;
        double used = 0;
    };
    std::vector<File> files;
    std::vector<std::string> removed;
    uint64_t total = 0;
    // A folder that cannot be listed counts as empty, and nothing is removed.
    for (auto& name :
         FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        const std::string path = FileManager::appendingPath(folder, name);
        if (!FileManager::isRegularFile(path)) {
            continue; // nothing the cache made
        }
        // Every file counts, the temporary file of a write too: no stored name can look like
        // one, so one found here is the cache's own (a cut-short write, least recently used).
        const auto stamp = FileManager::stamp(path);
        const auto used = FileManager::accessDate(path);
        // Files whose size or access date cannot be read are neither counted nor removed.
        if (!stamp || !used) {
            continue;
        }
        // An oversized file is removed at once and never enters the totals.
        if (stamp->size > AdNetImageCache::kMaximumFileSize) {
            if (FileManager::removeItem(path)) {
                removed.push_back(name);
            }
            continue;
        }
        total += stamp->size;
        files.push_back({std::move(name), stamp->size, used->timeIntervalSince1970()});
    }
    // Within both limits nothing else is touched and the sort is skipped.
    if (files.size() <= AdNetImageCache::kMaximumFileCount &&
        total <= AdNetImageCache::kMaximumTotalBytes) {
        return removed;
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        // Oldest use comes first, and equal dates fall back to the name, so the order is the same
        // on every run.
        return a.used != b.used ? a.used < b.used : a.name < b.name;
    });
    size_t count = files.size();
    for (const auto& file : files) {
        if (count <= AdNetImageCache::kMaximumFileCount &&
            total <= AdNetImageCache::kMaximumTotalBytes) {
            break;
        }
        // A file that cannot be removed stays in the totals, and the loop moves on to the next
        // oldest.
        if (FileManager::removeItem(FileManager::appendingPath(folder, file.name))) {
            --count;
            total -= file.size;
            removed.push_back(file.name);
        }
    }
    return removed;
}

} // namespace

std::shared_ptr<AdNetImageCache> AdNetImageCache::sharedCache() {
    // Set up before classLock is taken, so the two locks are never held together.
    imageCacheDirectory(); // the class set-up, before the first use
    std::lock_guard lock(classLock());
    auto& slot = sharedCacheSlot();
    if (!slot) {
        slot = std::make_shared<AdNetImageCache>(Token{});
    }
    return slot;
}

std::shared_ptr<AdNetImageCache> AdNetImageCache::alloc() {
    imageCacheDirectory();
    std::lock_guard lock(classLock());
    auto& slot = sharedCacheSlot();
    // Only the first maker gets an instance; later calls to alloc() get nullptr while it exists.
    if (slot) {
        return nullptr;
    }
    slot = std::make_shared<AdNetImageCache>(Token{});
    return slot;
}

void AdNetImageCache::resetForTesting() {
    {
        std::lock_guard lock(classLock());
        sharedCacheSlot().reset();
    }
    // The directory is forgotten too, so the next use repeats the set-up, trim included.
    std::lock_guard lock(classSetUp().mutex);
    classSetUp().directory.reset();
}

std::string AdNetImageCache::imageCacheDirectory() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    // The set-up runs once under the set-up mutex, and concurrent first callers wait for it.
    if (!state.directory) {
        state.directory =
            FileManager::appendingPath(FileManager::documentsDirectory(), "adnet/image_cache");
        FileManager::createDirectory(*state.directory); // a failure shows later as misses
        FileManager::removeTemporaryFiles(*state.directory);
        trimFolder(*state.directory);
    }
    return *state.directory;
}

bool AdNetImageCache::isAcceptableName(std::string_view name) {
    // Rejects names containing "..", names starting with a dot and overlong names, on top of the
    // platform's file-name check.
    return FileManager::isSafeFileName(name) && name.size() <= kMaximumNameLength &&
           name.find("..") == std::string_view::npos && !name.starts_with('.');
}

std::string AdNetImageCache::pathForName(std::string_view name) {
    return FileManager::appendingPath(imageCacheDirectory(), name);
}

bool AdNetImageCache::storeImageData(std::span<const uint8_t> bytes, std::string_view name,
                                     const std::shared_ptr<Image>& decoded) {
    // Empty data, data over the per-file limit and unacceptable names are refused before anything
    // is written.
    if (bytes.empty() || bytes.size() > kMaximumFileSize || !isAcceptableName(name)) {
        return false;
    }
    const std::string path = pathForName(name);
    if (!FileManager::writeFile(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        Log::line("Could not write the image cache file " + path + ": " +
                  FileManager::lastWriteErrorDescription());
        return false;
    }
    // File ages and uses are measured on the program's clock, which may be virtual.
    const Date now = Date::now();
    FileManager::setModificationDate(path, now); // the access date too
    // The decoded image is remembered under the written file's stamp, so a later change to the
    // file shows as a mismatch.
    if (auto stamp = FileManager::stamp(path); stamp && decoded) {
        remember(name, *stamp, decoded, now.timeIntervalSince1970());
    }
    // Memory entries for the files this trim removed are dropped with them.
    forget(trimFolder(imageCacheDirectory()));
    return true;
}

bool AdNetImageCache::storeImage(const std::shared_ptr<Image>& image, std::string_view name) {
    if (!image) {
        return false;
    }
    // The image is re-encoded as PNG, and the original image object is what gets remembered.
    const std::vector<uint8_t> png = image->pngData();
    return storeImageData(png, name, image);
}

bool AdNetImageCache::imageIsInCache(std::string_view name) const {
    if (!isAcceptableName(name)) {
        return false;
    }
    const std::string path = pathForName(name);
    const auto dates = FileManager::dates(path);
    if (!dates) {
        return false;
    }
    // An age beyond kFreshnessInterval counts as absent, though the file stays on disk for the
    // trim to handle.
    if (-dates->modified.timeIntervalSinceNow() > kFreshnessInterval) {
        return false;
    }
    // The caller counts on it from now on (and downloads nothing): a use.
    noteUse(path, dates->accessed.timeIntervalSince1970());
    return true;
}

// Writes the access date only when the last use is in the future or older than kUseResolution, and
// returns the date now on record. For example, with a last use 2 s ago and a resolution above 2 s,
// nothing is written and the old date comes back.
double AdNetImageCache::noteUse(const std::string& path, double lastUse) {
    const double now = Date::now().timeIntervalSince1970();
    if (lastUse <= now && now - lastUse <= kUseResolution) {
        return lastUse;
    }
    FileManager::setAccessDate(path, Date(now));
    return now;
}

std::shared_ptr<Image> AdNetImageCache::rememberedImageNamed(std::string_view name) const {
    if (!isAcceptableName(name)) {
        return nullptr;
    }
    const std::string path = pathForName(name);
    // A file that is gone makes the memory lookup miss too, and its entry stays until it is
    // forgotten or replaced.
    const auto stamp = FileManager::stamp(path);
    if (!stamp) {
        return nullptr;
    }
    std::lock_guard lock(memoryMutex_);
    for (auto it = memory_.begin(); it != memory_.end(); ++it) {
        if (it->name == name) {
            if (it->stamp != *stamp) {
                memory_.erase(it); // the file changed since
                return nullptr;
            }
            // A hit refreshes the use date and moves the entry to the back, so the front is the
            // least recently used.
            it->used = noteUse(path, it->used);
            auto image = it->image;
            std::rotate(it, it + 1, memory_.end());
            return image;
        }
    }
    return nullptr;
}

std::shared_ptr<Image> AdNetImageCache::fetchImageNamed(std::string_view name) const {
    if (!isAcceptableName(name)) {
        return nullptr;
    }
    if (auto image = rememberedImageNamed(name)) {
        return image;
    }
    const std::string path = pathForName(name);
    const auto stamp = FileManager::stamp(path);
    if (!stamp) {
        return nullptr;
    }
    const auto bytes = FileManager::readFile(path, kMaximumFileSize);
    if (!bytes) {
        return nullptr;
    }
    // Undecodable bytes give nullptr and leave the file in place.
    auto image = Image::imageWithData(std::string_view(*bytes));
    if (!image) {
        return nullptr;
    }
    // After the read, which may have set the access date to the real time.
    const double used = Date::now().timeIntervalSince1970();
    FileManager::setAccessDate(path, Date(used));
    // Remembered only when the file did not change while it was read.
    if (FileManager::stamp(path) == stamp) {
        remember(name, *stamp, image, used);
    }
    return image;
}

void AdNetImageCache::forget(const std::vector<std::string>& names) const {
    // An empty list returns without taking the lock.
    if (names.empty()) {
        return;
    }
    std::lock_guard lock(memoryMutex_);
    std::erase_if(memory_, [&](const Remembered& entry) {
        return std::find(names.begin(), names.end(), entry.name) != names.end();
    });
}

void AdNetImageCache::remember(std::string_view name, const FileManager::Stamp& stamp,
                               const std::shared_ptr<Image>& image, double used) const {
    std::lock_guard lock(memoryMutex_);
    // A name appears at most once: an older entry of the same name is dropped first.
    std::erase_if(memory_, [&](const Remembered& entry) { return entry.name == name; });
    if (memory_.size() >= kMemoryEntries) {
        // When the list is full, the front entry, the least recently used, makes room.
        memory_.erase(memory_.begin());
    }
    memory_.push_back({std::string(name), stamp, image, used});
}

} // namespace zindle
