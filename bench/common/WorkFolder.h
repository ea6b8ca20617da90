#pragma once
// WorkFolder: a temporary folder for a benchmark's scripts and zindle's data folder, removed
// with everything in it on destruction.
//
//   WorkFolder work;
//   auto script = work.write("quit.zs", {"quit"});
//   ... "--data-dir", work.data() ...

#include <string>
#include <vector>

namespace zindle::bench {

class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string data() const { return path_ + "/data"; }
    // Writes the lines as FILE in the folder; answers its path.
    std::string write(const std::string& file, const std::vector<std::string>& lines) const;

private:
    std::string path_;
};

} // namespace zindle::bench
