#pragma once
// WorkFolder: a temporary folder for a benchmark's scripts and zindle's data folder, removed
// with everything in it on destruction.
//
//   WorkFolder work;
//   auto script = work.write("quit.zs", {"quit"});
//   ... "--data-dir", work.data() ...

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zindle::bench {

class WorkFolder {
public:
    WorkFolder() {
        char name[] = "/tmp/zindle-bench-XXXXXX";
        if (mkdtemp(name)) {
            path_ = name;
        }
    }
    ~WorkFolder() {
        if (!path_.empty()) {
            std::system(("rm -rf " + path_).c_str());
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string data() const { return path_ + "/data"; }
    // Writes the lines as FILE in the folder; answers its path.
    std::string write(const std::string& file, const std::vector<std::string>& lines) const {
        const std::string path = path_ + "/" + file;
        std::ofstream out(path);
        for (const auto& line : lines) {
            out << line << "\n";
        }
        return path;
    }

private:
    std::string path_;
};

} // namespace zindle::bench
