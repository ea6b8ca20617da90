/*
 * Implements the file system layer on POSIX calls and std::filesystem. The data folder is a
 * mutex-guarded static string that setDataDirectory() fills, and the XDG or home default is used
 * while it is empty. writeFile() writes to a temporary file next to the target, fsyncs it, renames
 * it over the target and fsyncs the folder. removeTemporaryFiles() cleans up what an interrupted
 * write leaves, matched by isTemporaryFileName(). A process-wide injected error number can make
 * every write fail, and a per-thread error number records why the last write failed.
 */
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {

namespace {

std::mutex& dataDirMutex() {
    static std::mutex m;
    return m;
}

std::string& configuredDataDir() {
    static std::string dir;
    return dir;
}

// HOME counts only when absolute; otherwise the password entry's home, and "/tmp" when that is
// missing or relative too.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return home;
    }
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    return "/tmp";
}

std::string defaultDataDir() {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        return FileManager::appendingPath(xdg, "zindle");
    }
    return FileManager::appendingPath(homeDirectory(), ".local/share/zindle");
}

// "a" gives ".", "/a" gives "/", "x/y/z" gives "x/y".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// write may take fewer bytes than asked, so it loops until all are out, retrying after a signal
// interruption.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string FileManager::dataDirectory() {
    // The lock pairs with setDataDirectory, so a reader never sees the string half-assigned.
    std::lock_guard lock(dataDirMutex());
    if (!configuredDataDir().empty()) {
        return configuredDataDir();
    }
    return defaultDataDir();
}

std::string FileManager::documentsDirectory() {
    return appendingPath(dataDirectory(), "Documents");
}

std::string FileManager::preferencesDirectory() {
    return appendingPath(dataDirectory(), "Preferences");
}

void FileManager::setDataDirectory(const std::string& dir) {
    std::string absolute = dir;
    // A relative folder is made absolute against the working folder at the time of the call, so
    // later folder changes do not move it; if that fails it is kept as given.
    if (!absolute.empty() && absolute[0] != '/') {
        std::error_code ec;
        auto made = std::filesystem::absolute(dir, ec);
        if (!ec) {
            absolute = made.string();
        }
    }
    // Trailing slashes go, except a lone "/": "/data//" becomes "/data".
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    std::lock_guard lock(dataDirMutex());
    configuredDataDir() = absolute;
}

// "a/" with "/b" gives "a/b"; "" with "b" gives "b"; a component that is only slashes leaves the
// base unchanged.
std::string FileManager::appendingPath(std::string_view base, std::string_view component) {
    std::string out(base);
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    if (component.empty()) {
        return out;
    }
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    out += component;
    return out;
}

bool FileManager::isSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    if (withIntermediates) {
        std::filesystem::create_directories(path, ec);
    } else {
        ::mkdir(path.c_str(), 0755);
    }
    return isDirectory(path);
}

namespace {

std::atomic<int> injectedWriteFailure{0};
// Per thread, so one thread's failed write never changes the text another thread reads back.
thread_local int lastWriteError = 0;

bool failWrite(int error) {
    lastWriteError = error;
    return false;
}

} // namespace

void FileManager::setWriteFailureForTesting(int error) {
    injectedWriteFailure.store(error, std::memory_order_relaxed);
}

int FileManager::writeFailureForTesting() {
    return injectedWriteFailure.load(std::memory_order_relaxed);
}

std::string FileManager::lastWriteErrorDescription() {
    return lastWriteError == 0 ? std::string() : std::string(std::strerror(lastWriteError));
}

bool FileManager::writeFile(const std::string& path, std::string_view contents) {
    // Cleared up front so that a successful write leaves "" for lastWriteErrorDescription.
    lastWriteError = 0;
    if (path.empty() || path.back() == '/') {
        return failWrite(EINVAL);
    }
    std::string dir = parentOf(path);
    // When the path has no slash, npos + 1 wraps to 0 and the whole path is the name, with "." as
    // the folder.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The temporary file sits in the same folder so that rename() replaces atomically. Its
    // name keeps only the start of the final name, so that any name that can be a file has
    // a temporary name that can be one too.
    size_t kept = std::min(name.size(), kTemporaryNameStemLength);
    // Backs off while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so a character
    // that spans byte 32 is dropped whole instead of split.
    while (kept > 0 && kept < name.size() &&
           (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
        --kept; // not inside a UTF-8 character
    }
    // Appended piece by piece: `"." + name.substr(...)` trips GCC 12's -Wrestrict false
    // positive in std::string's inlined insert at -O2 (GCC bug 105651).
    std::string stem = ".";
    stem.append(name, 0, kept).append(".tmp-XXXXXX");
    std::string temp = appendingPath(dir, stem);
    // mkostemp fills in the six X characters and creates the file with owner-only permissions,
    // hence the fchmod to 0644 below.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return failWrite(errno);
    }
    const int injected = writeFailureForTesting();
    // The && chain stops at the first failure; the injected error is checked after the file exists
    // and before any byte is written, so the target is never touched.
    bool ok =
        ::fchmod(fd, 0644) == 0 && injected == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    // errno is captured before close can overwrite it, and an injected error takes precedence over
    // it.
    int error = injected != 0 ? injected : errno;
    // A close failure matters only when everything before succeeded; otherwise the earlier error
    // is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // EIO stands in when no error number was recorded.
        return failWrite(error != 0 ? error : EIO);
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to sync the folder does not fail the write: the rename has already happened.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool FileManager::isTemporaryFileName(std::string_view name) {
    // "." + stem + ".tmp-" + the six characters mkostemp puts in place of XXXXXX.
    constexpr std::string_view kMarker = ".tmp-";
    constexpr size_t kRandomLength = 6;
    // At least 12 characters: a leading dot, the ".tmp-" marker and six characters, so an empty
    // stem gives "..tmp-" plus six.
    if (name.size() < 1 + kMarker.size() + kRandomLength || name.front() != '.') {
        return false;
    }
    const size_t marker = name.size() - kRandomLength - kMarker.size();
    if (name.substr(marker, kMarker.size()) != kMarker) {
        return false;
    }
    // Only ASCII letters and digits are accepted in the last six places.
    return std::all_of(name.end() - kRandomLength, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

size_t FileManager::removeTemporaryFiles(const std::string& folder) {
    size_t removed = 0;
    // An unreadable folder counts as empty, giving 0.
    for (const auto& name : contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        const std::string path = appendingPath(folder, name);
        struct stat st {};
        // lstat keeps links out: only real regular files whose names match are unlinked, never the
        // target of a link.
        if (isTemporaryFileName(name) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

std::optional<std::string> FileManager::readFile(const std::string& path, size_t maxBytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO; fstat on the open descriptor then rejects
    // it, and checks the very file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        // An empty file gives an empty string, not none.
        if (n == 0) {
            break;
        }
        // The file may grow while it is read; the cap still holds.
        if (out.size() + size_t(n) > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return out;
}

bool FileManager::fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileManager::isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileManager::Stamp> FileManager::stamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // st_mtim is folded into one count of nanoseconds: 2 s and 5 ns give 2000000005.
    return Stamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                 int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec)};
}

namespace {

Date dateOf(const struct timespec& time) {
    return Date(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

} // namespace

std::optional<FileManager::Dates> FileManager::dates(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Dates{dateOf(st.st_mtim), dateOf(st.st_atim)};
}

std::optional<Date> FileManager::modificationDate(const std::string& path) {
    const auto both = dates(path);
    return both ? std::optional<Date>(both->modified) : std::nullopt;
}

bool FileManager::setModificationDate(const std::string& path, Date date) {
    double seconds = date.timeIntervalSince1970();
    if (path.empty() || !std::isfinite(seconds)) {
        return false;
    }
    // Splits into whole seconds and nanoseconds: 10.25 gives 10 s and 250000000 ns, -0.5 gives -1
    // s and 500000000 ns.
    double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = time_t(whole);
    times[0].tv_nsec = long((seconds - whole) * 1e9);
    // Guards against the fraction rounding up to a full second.
    if (times[0].tv_nsec > 999999999) {
        times[0].tv_nsec = 999999999;
    }
    // Both entries alike, so the access date is set to the same instant.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<Date> FileManager::accessDate(const std::string& path) {
    const auto both = dates(path);
    return both ? std::optional<Date>(both->accessed) : std::nullopt;
}

bool FileManager::setAccessDate(const std::string& path, Date date) {
    const double seconds = date.timeIntervalSince1970();
    if (path.empty() || !std::isfinite(seconds)) {
        return false;
    }
    const double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = time_t(whole);
    times[0].tv_nsec = std::min(long((seconds - whole) * 1e9), 999999999L);
    times[1].tv_sec = 0;
    // UTIME_OMIT leaves the modification date as it is.
    times[1].tv_nsec = UTIME_OMIT;
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FileManager::removeItem(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Errors are ignored; the result comes from whether the path still exists, so a path that was
    // already missing gives true.
    std::error_code ec;
    // remove_all does not follow links: a link to a folder removes only the link.
    std::filesystem::remove_all(path, ec);
    return !fileExists(path);
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    if (ec) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // An error during iteration gives none rather than a partial list.
        if (ec) {
            return std::nullopt;
        }
        names.push_back(it->path().filename().string());
    }
    // Plain string order, byte by byte.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zindle
