/*
 * Turns a folder tree into a Value of relative folder paths and file records (size, modification
 * and access times, bytes as base64), and writes such a Value back. capture() walks the tree with
 * a recursive directory iterator, leaves out the skip paths, counts entries and bytes against the
 * header's limits, and sorts both lists by path. restore() checks each recorded path with
 * isSafeRelative() before making it under the target folder, and resets each file's times after
 * writing it. Times travel as [seconds, nanoseconds] pairs through stampOf() and timespecOf().
 */
#include "sim/DataFolderSnapshot.h"

#include "sim/Base64.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {

namespace {
namespace fs = std::filesystem;

Value stampOf(const struct timespec& time) {
    return Value::array({Value::integer(int64_t(time.tv_sec)), Value::integer(time.tv_nsec)});
}

struct timespec timespecOf(const Value& stamp) {
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(stamp.at(0).int64Value());
    // The nanoseconds are clamped to 0..999999999, the range utimensat takes as a plain time, so a
    // damaged stamp can never pass as one of its special values.
    time.tv_nsec = static_cast<long>(std::clamp<int64_t>(stamp.at(1).int64Value(), 0, 999999999));
    return time;
}

// A relative path of the snapshot that stays inside the folder: no absolute path, no "..",
// no empty or "." component.
bool isSafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.size() > 4096) {
        return false;
    }
    size_t start = 0;
    // The loop runs once past the last slash, so a trailing slash gives an empty last part: "a/b/"
    // is refused, as is "a//b", while "a/b" gives "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != part.npos) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Reads to end of file; only a hard read error counts as failure, not the end-of-file flags
    // the read leaves set.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
} // namespace

std::optional<Value> DataFolderSnapshot::capture(const std::string& folder,
                                                 const std::vector<std::string>& skip,
                                                 const Filter& filter, std::string* error) {
    std::vector<Value> folders;
    std::vector<Value> files;
    uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) {
        // A folder that does not exist yet is an empty one.
        if (ec == std::errc::no_such_file_or_directory) {
            return Value::dictionary({{"folders", Value::array({})}, {"files", Value::array({})}});
        }
        if (error) {
            *error = "cannot read " + folder + ": " + ec.message();
        }
        return std::nullopt;
    }
    std::vector<fs::path> skipped;
    for (const auto& path : skip) {
        // Skip paths and visited paths are both made weakly canonical, so two spellings of the
        // same entry still match.
        skipped.push_back(fs::weakly_canonical(path, ec));
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        // Entries at depth kMaxDepth are still listed, but the iterator does not go down into
        // them.
        if (it.depth() >= kMaxDepth) {
            it.disable_recursion_pending();
        }
        const fs::path& path = it->path();
        if (std::find(skipped.begin(), skipped.end(), fs::weakly_canonical(path, ec)) !=
            skipped.end()) {
            continue;
        }
        struct stat info {};
        // lstat does not follow links, so a symbolic link is neither a folder nor a regular file
        // below and is left out.
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        // Checked before an entry is added: kMaxEntries entries are accepted, and the next one
        // fails the capture.
        if (folders.size() + files.size() >= kMaxEntries) {
            if (error) {
                *error = "the data folder holds more than " + std::to_string(kMaxEntries) +
                         " files and folders";
            }
            return std::nullopt;
        }
        const std::string relative = fs::relative(path, folder, ec).string();
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(Value::string(relative));
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            continue;
        }
        // The size on disk is counted before the file is read, so the file that crosses the limit
        // is never read; the limit applies to sizes before any filter.
        total += uint64_t(info.st_size);
        if (total > kMaxBytes) {
            if (error) {
                *error = "the data folder holds more than 25 MiB (" +
                         std::to_string(kMaxBytes >> 20) + " MiB is the most a recording keeps)";
            }
            return std::nullopt;
        }
        std::string bytes;
        if (!readWhole(path.string(), bytes)) {
            if (error) {
                *error = "cannot read " + path.string();
            }
            return std::nullopt;
        }
        if (filter) {
            // The recorded size is that of the filtered bytes, not of the file on disk.
            bytes = filter(relative, std::move(bytes));
        }
        files.push_back(Value::dictionary({
            {"path", Value::string(relative)},
            {"size", Value::integer(int64_t(bytes.size()))},
            {"modified", stampOf(info.st_mtim)},
            {"accessed", stampOf(info.st_atim)},
            {"base64", Value::string(Base64::encode(bytes))},
        }));
    }
    // An error while advancing the iterator ends the loop above and fails the capture here.
    if (ec) {
        if (error) {
            *error = "cannot read " + folder + ": " + ec.message();
        }
        return std::nullopt;
    }
    // A stable order, whatever order the folder lists in.
    auto byPath = [](const Value& a, const Value& b) {
        // Folders are plain strings and files are dictionaries, so one comparison serves both
        // lists.
        const auto pa = a.isString() ? a.string() : a["path"].string();
        const auto pb = b.isString() ? b.string() : b["path"].string();
        return pa < pb;
    };
    std::sort(folders.begin(), folders.end(), byPath);
    std::sort(files.begin(), files.end(), byPath);
    return Value::dictionary({{"folders", Value::array(folders)}, {"files", Value::array(files)}});
}

bool DataFolderSnapshot::restore(const Value& snapshot, const std::string& folder,
                                 std::string* error) {
    auto failWith = [error](const std::string& what) {
        if (error) {
            *error = what;
        }
        return false;
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return failWith("cannot make " + folder + ": " + ec.message());
    }
    const Value folders = snapshot["folders"];
    const Value files = snapshot["files"];
    // Both counts are checked before anything is written.
    if (folders.size() + files.size() > kMaxEntries) {
        return failWith("the recorded data folder holds too many entries");
    }
    // Restoring stops at the first bad entry; folders and files written before it stay in place.
    for (size_t i = 0; i < folders.size(); ++i) {
        const auto relative = folders.at(i).string();
        if (!isSafeRelative(relative)) {
            return failWith("the recorded data folder names a folder outside it");
        }
        fs::create_directories(fs::path(folder) / relative, ec);
        if (ec) {
            return failWith("cannot make " + std::string(relative) + ": " + ec.message());
        }
    }
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Value file = files.at(i);
        const std::string relative(file["path"].string());
        if (!isSafeRelative(relative)) {
            return failWith("the recorded data folder names a file outside it");
        }
        auto bytes = Base64::decode(file["base64"].string());
        if (!bytes) {
            return failWith("the recorded file " + relative + " is not base64");
        }
        // The limit counts decoded bytes, summed over the files restored so far.
        total += bytes->size();
        if (total > kMaxBytes) {
            return failWith("the recorded data folder holds more than 25 MiB");
        }
        const fs::path path = fs::path(folder) / relative;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), std::streamsize(bytes->size()));
        out.close();
        if (!out) {
            return failWith("cannot write " + path.string());
        }
        // utimensat takes the access time first and the modification time second; with
        // AT_SYMLINK_NOFOLLOW, a link at the path gets the times itself rather than its target.
        const struct timespec times[2] = {timespecOf(file["accessed"]),
                                          timespecOf(file["modified"])};
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            return failWith("cannot date " + path.string() + ": " + std::strerror(errno));
        }
    }
    return true;
}

} // namespace zindle
