/*
 * Makes a unique folder under /tmp at construction, writes files into it one line per entry, and
 * removes it with everything inside on destruction.
 */
#include "bench/common/WorkFolder.h"

#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace zindle::bench {

WorkFolder::WorkFolder() {
    char name[] = "/tmp/zindle-bench-XXXXXX";
    // On failure path_ stays empty, so ok() is false and the destructor removes nothing.
    if (mkdtemp(name)) {
        path_ = name;
    }
}

WorkFolder::~WorkFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string WorkFolder::write(const std::string& file,
                              const std::vector<std::string>& lines) const {
    const std::string path = path_ + "/" + file;
    std::ofstream out(path);
    for (const auto& line : lines) {
        out << line << "\n";
    }
    return path;
}

} // namespace zindle::bench
