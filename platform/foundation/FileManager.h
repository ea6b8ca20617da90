#pragma once
// FileManager: the file system as the rest of the program sees it. Knows the app's data
// folder (documents and preferences live below it) and offers the few whole-file operations
// the program needs. Every write is atomic: a temporary file in the same folder, fsync,
// rename, so a crash leaves either the old file or the new one, never a torn one.
//
//   auto dir = FileManager::documentsDirectory();            // ~/.local/share/zindle/Documents
//   FileManager::createDirectory(FileManager::appendingPath(dir, "adnet/image_cache"));
//   FileManager::writeFile(path, bytes);
//   auto text = FileManager::readFile(path, 1 << 20);         // none when missing or too big
//
// The data folder is $XDG_DATA_HOME/zindle (or $HOME/.local/share/zindle), unless one is set
// from the command line with setDataDirectory(dir); documents go in dir/Documents, user
// defaults in dir/Preferences.

#include "platform/foundation/Date.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class FileManager {
public:
    // The data folder and the two folders below it. Not created by asking; the callers that
    // write create them (createDirectory).
    static std::string dataDirectory();
    static std::string documentsDirectory();
    static std::string preferencesDirectory();
    // Uses dir as the data folder from now on (an empty text restores the default).
    static void setDataDirectory(const std::string& dir);

    // Joins two path pieces with exactly one slash between them.
    static std::string appendingPath(std::string_view base, std::string_view component);
    // True for a plain file name that stays inside the folder it is joined to: not empty, no
    // slash, not "." or "..", no NUL. Names that come from outside are checked with it.
    static bool isSafeFileName(std::string_view name);

    // Creates the folder; with intermediates, also every missing parent. True when the
    // folder exists afterwards.
    static bool createDirectory(const std::string& path, bool withIntermediates = true);

    // Writes the whole file atomically (creating or replacing it). The folder must exist.
    // The bytes go first to a temporary file in the same folder, named "." + at most the first
    // kTemporaryNameStemLength bytes of the name + ".tmp-" + six random characters, which is
    // renamed over the final name.
    static bool writeFile(const std::string& path, std::string_view contents);
    static constexpr size_t kTemporaryNameStemLength = 32;
    // Why the calling thread's last failed writeFile failed ("No space left on device", ...);
    // "" after a write that succeeded.
    static std::string lastWriteErrorDescription();
    // Test hook: while set to an error number (ENOSPC, EIO, ...), every writeFile fails with it
    // after its temporary file was made, as a full disk would make it fail, and leaves the old
    // file in place; 0 ends it. Also consulted by other writers of the data folder (the
    // address book). Process-wide.
    static void setWriteFailureForTesting(int error);
    static int writeFailureForTesting();
    // True for a name of that form: what an interrupted writeFile may leave behind.
    static bool isTemporaryFileName(std::string_view name);
    // Removes the temporary files that interrupted writes left in the folder (not below it);
    // nothing else. Call it before the folder's first write of a run. Gives how many went.
    static size_t removeTemporaryFiles(const std::string& folder);
    // Reads the whole file; none when it is missing, not a regular file, unreadable, or
    // larger than maxBytes.
    static std::optional<std::string> readFile(const std::string& path, size_t maxBytes);

    // Existence without following a final symbolic link (a dangling link exists).
    static bool fileExists(const std::string& path);
    // Kind checks; these do follow links, as opening the path would.
    static bool isDirectory(const std::string& path);
    static bool isRegularFile(const std::string& path);

    // What tells one version of a file from another without reading it: the file (device and
    // inode, after links), its size and its modification time to the nanosecond. A writer that
    // replaces the file (atomically, or by hand in a test) changes it.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The stamp of the file the path names; none when it cannot be read.
    static std::optional<Stamp> stamp(const std::string& path);

    // Modification date of the path itself (a link's own date, not its target's).
    static std::optional<Date> modificationDate(const std::string& path);
    // Sets the modification (and access) date of the path itself.
    static bool setModificationDate(const std::string& path, Date date);
    // Both dates of the path itself, from one status call.
    struct Dates {
        Date modified;
        Date accessed;
    };
    static std::optional<Dates> dates(const std::string& path);
    // Access date of the path itself. Reading a file may move it to the real time of the
    // read, so a program that keeps its own time sets it after reading.
    static std::optional<Date> accessDate(const std::string& path);
    // Sets only the access date of the path itself.
    static bool setAccessDate(const std::string& path, Date date);

    // Removes a file, a link, or a folder with everything in it. True when the path is gone.
    static bool removeItem(const std::string& path);

    // Names in the folder (no "." and ".."), sorted; none when it cannot be read.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);
};

} // namespace zindle
