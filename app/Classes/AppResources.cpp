/*
 * Keeps an optional override of the resource folder in a mutex-guarded static, and loads pictures
 * from the folder in effect. An empty override falls back to the main bundle's resource path,
 * looked up again on each call. Picture loading tries the "@2x" twin of a name before the plain
 * name.
 */
#include "app/Classes/AppResources.h"

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"

#include <mutex>

namespace zindle {

namespace {
std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}
// Empty: the main bundle's resources folder.
std::string& folder() {
    static std::string dir;
    return dir;
}
} // namespace

std::string AppResources::directory() {
    {
        // The lock covers only reading the override, and the override is returned by copy. The
        // bundle lookup runs outside the lock.
        std::lock_guard lock(folderMutex());
        if (!folder().empty()) {
            return folder();
        }
    }
    return Bundle::main()->resourcePath();
}

void AppResources::setDirectory(const std::string& directory) {
    std::lock_guard lock(folderMutex());
    folder() = directory;
}

std::shared_ptr<Image> AppResources::imageNamed(std::string_view name) {
    // Only plain names inside the folder.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == ".." ||
        name.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    const std::string dir = directory();
    const std::string plain(name);
    const auto dot = plain.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string sharp = plain.substr(0, dot) + "@2x" + plain.substr(dot);
        if (auto image = Image::fromFile(dir + "/" + sharp)) {
            return image;
        }
    }
    return Image::fromFile(dir + "/" + plain);
}

} // namespace zindle
