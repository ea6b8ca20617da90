#pragma once
// TemporaryDirectory: a fresh folder for one test, removed with everything in it afterwards.

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <string>

namespace zindle {

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = "/tmp/zindle-test-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) {
            path_ = made;
        }
    }
    ~TemporaryDirectory() { FileManager::removeItem(path_); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const {
        return FileManager::appendingPath(path_, name);
    }

private:
    std::string path_;
};

} // namespace zindle
