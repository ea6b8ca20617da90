/*
 * Builds the main bundle lazily under a mutex, using any resource path and info dictionary that
 * were set, or else a path searched for at run time and default info. Each setter and resetMain
 * drops the instance, so the next main() builds it again. pathForResource joins a name and type
 * and refuses names that could leave the resource folder. It answers only for existing regular
 * files.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

// Where the resources are from the program's folder: the same in the build tree (which
// links the source tree's folder there) and in an installed tree.
#ifndef ZINDLE_RESOURCES_FROM_PROGRAM
#define ZINDLE_RESOURCES_FROM_PROGRAM "../share/zindle/resources"
#endif

namespace zindle {

namespace {

// Shared by main and the setters, and read and changed only while mutex is held.
struct MainState {
    std::mutex mutex;
    std::shared_ptr<Bundle> instance;
    std::string resourcePath;
    Value info;
};

MainState& state() {
    static MainState s;
    return s;
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    // readlink does not write a terminating NUL; n is the byte count, and a failure or empty
    // result yields "".
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return "";
    }
    std::string path(buffer, size_t(n));
    size_t slash = path.find_last_of('/');
    // "/opt/z/bin/zindle" gives "/opt/z/bin"; a path with no slash gives "".
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string findResourcePath() {
    // A non-empty ZINDLE_RESOURCES wins over the folder next to the program, even if it does not
    // exist.
    const char* env = std::getenv("ZINDLE_RESOURCES");
    if (env && env[0]) {
        return env;
    }
    std::string exe = executableFolder();
    if (!exe.empty()) {
        std::string beside = FileManager::appendingPath(exe, ZINDLE_RESOURCES_FROM_PROGRAM);
        if (FileManager::isDirectory(beside)) {
            return beside;
        }
    }
    // No resources found; pathForResource then answers nullopt for every name.
    return "";
}

// Refuses empty, absolute and NUL-containing names, then checks every slash-separated segment with
// isSafeFileName.
bool isContainedRelativePath(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // Using <= means a trailing slash still yields a final empty segment, which is checked too.
    // "img/x.png" is checked as "img" and then "x.png".
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        // On the last segment slash is npos, so the length is huge and substr takes the rest of
        // the name.
        std::string_view segment = name.substr(start, slash - start);
        if (!FileManager::isSafeFileName(segment)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

} // namespace

std::shared_ptr<Bundle> Bundle::main() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.instance) {
        s.instance = withPath(s.resourcePath.empty() ? findResourcePath() : s.resourcePath,
                              s.info.isDictionary() ? s.info : defaultInfoDictionary());
    }
    return s.instance;
}

void Bundle::setMainResourcePath(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.resourcePath = path;
    s.instance.reset();
}

void Bundle::setMainInfoDictionary(const Value& info) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.info = info;
    s.instance.reset();
}

void Bundle::resetMain() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.resourcePath.clear();
    s.info = Value();
    s.instance.reset();
}

Value Bundle::defaultInfoDictionary() {
    return Value::dictionary({
        {"CFBundleIdentifier", Value::string("com.zindle.app")},
        {"CFBundleName", Value::string("Zindle")},
        {"CFBundleDisplayName", Value::string("Zindle")},
    });
}

std::shared_ptr<Bundle> Bundle::withPath(std::string resourcePath, Value info) {
    return std::shared_ptr<Bundle>(new Bundle(std::move(resourcePath), std::move(info)));
}

std::optional<std::string> Bundle::pathForResource(std::string_view name,
                                                   std::string_view type) const {
    // ".png" and "png" name the same type.
    if (!type.empty() && type.front() == '.') {
        type.remove_prefix(1);
    }
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // For example, name "icons/logo" with type ".png" gives "icons/logo.png", which passes the
    // check. The call refuses when there is no resource path.
    if (resourcePath_.empty() || !isContainedRelativePath(file)) {
        return std::nullopt;
    }
    std::string path = FileManager::appendingPath(resourcePath_, file);
    if (!FileManager::isRegularFile(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace zindle
