#pragma once
// DataFolderSnapshot: the data folder (preferences, caches, documents) as a value a session
// file keeps, and back into a folder. Files keep their bytes and their modification and
// access dates (cache ages and least-recently-used order depend on them); folders are kept,
// even empty; anything else (links, devices) is left out. Bounded: at most kMaxBytes of file
// contents and kMaxEntries files and folders, else capture() fails and says why.
//
//   std::string error;
//   auto snapshot = DataFolderSnapshot::capture(dir, {"session.har"}, &error);
//   DataFolderSnapshot::restore(*snapshot, emptyDir, &error);

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class DataFolderSnapshot {
public:
    static constexpr uint64_t kMaxBytes = 25ull << 20;
    static constexpr size_t kMaxEntries = 10000;
    static constexpr int kMaxDepth = 32;

    // Changes a file's bytes on their way into the snapshot (redaction), by relative path.
    using Filter = std::function<std::string(const std::string& relativePath, std::string)>;

    // `skip`: absolute paths left out (the session file itself, when it lies inside).
    static std::optional<Value> capture(const std::string& folder,
                                        const std::vector<std::string>& skip, const Filter& filter,
                                        std::string* error);
    // Writes the snapshot into `folder` (made if missing). Paths that would leave the folder
    // are refused.
    static bool restore(const Value& snapshot, const std::string& folder, std::string* error);
};

} // namespace zindle
