#include "adclient/core/AdNetImageCache.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace zindle {

namespace {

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

} // namespace

std::shared_ptr<AdNetImageCache> AdNetImageCache::sharedCache() {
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
    std::lock_guard lock(classSetUp().mutex);
    classSetUp().directory.reset();
}

std::string AdNetImageCache::imageCacheDirectory() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    if (!state.directory) {
        state.directory =
            FileManager::appendingPath(FileManager::documentsDirectory(), "adnet/image_cache");
        FileManager::createDirectory(*state.directory); // a failure shows later as misses
    }
    return *state.directory;
}

bool AdNetImageCache::isAcceptableName(std::string_view name) {
    return FileManager::isSafeFileName(name) && name.size() <= kMaximumNameLength &&
           name.find("..") == std::string_view::npos;
}

std::string AdNetImageCache::pathForName(std::string_view name) {
    return FileManager::appendingPath(imageCacheDirectory(), name);
}

bool AdNetImageCache::storeImage(const std::shared_ptr<Image>& image, std::string_view name) {
    if (!image || !isAcceptableName(name)) {
        return false;
    }
    const std::vector<uint8_t> png = image->pngData();
    if (png.empty()) {
        return false;
    }
    const std::string path = pathForName(name);
    if (!FileManager::writeFile(
            path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
        Log::line("Could not write the image cache file " + path + ": " +
                  FileManager::lastWriteErrorDescription());
        return false;
    }
    // File ages are measured on the program's clock, which may be virtual.
    FileManager::setModificationDate(path, Date::now());
    if (auto stamp = FileManager::stamp(path)) {
        remember(name, *stamp, image);
    }
    return true;
}

bool AdNetImageCache::imageIsInCache(std::string_view name) const {
    if (!isAcceptableName(name)) {
        return false;
    }
    const auto modified = FileManager::modificationDate(pathForName(name));
    if (!modified) {
        return false;
    }
    return -modified->timeIntervalSinceNow() <= kFreshnessInterval;
}

std::shared_ptr<Image> AdNetImageCache::fetchImageNamed(std::string_view name) const {
    if (!isAcceptableName(name)) {
        return nullptr;
    }
    const std::string path = pathForName(name);
    const auto stamp = FileManager::stamp(path);
    if (!stamp) {
        return nullptr;
    }
    {
        std::lock_guard lock(memoryMutex_);
        for (auto it = memory_.begin(); it != memory_.end(); ++it) {
            if (it->name == name) {
                if (it->stamp == *stamp) {
                    auto image = it->image;
                    std::rotate(it, it + 1, memory_.end());
                    return image;
                }
                memory_.erase(it); // the file changed since
                break;
            }
        }
    }
    const auto bytes = FileManager::readFile(path, kMaximumFileSize);
    if (!bytes) {
        return nullptr;
    }
    auto image = Image::imageWithData(std::string_view(*bytes));
    // Remembered only when the file did not change while it was read.
    if (image && FileManager::stamp(path) == stamp) {
        remember(name, *stamp, image);
    }
    return image;
}

void AdNetImageCache::remember(std::string_view name, const FileManager::Stamp& stamp,
                               const std::shared_ptr<Image>& image) const {
    std::lock_guard lock(memoryMutex_);
    std::erase_if(memory_, [&](const Remembered& entry) { return entry.name == name; });
    if (memory_.size() >= kMemoryEntries) {
        memory_.erase(memory_.begin());
    }
    memory_.push_back({std::string(name), stamp, image});
}

} // namespace zindle
