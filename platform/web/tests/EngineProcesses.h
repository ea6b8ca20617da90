#pragma once
// The web engine's helper processes of this process, by the start of their name as the
// kernel keeps it (15 characters: "WebKitWebProces", "WebKitNetworkPr"), so that a test can
// kill them as a crash or the system's memory killer would.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zindle::test {

inline std::vector<pid_t> engineProcesses(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && comm.rfind(name, 0) == 0 && state != 'Z') {
            found.push_back(static_cast<pid_t>(std::stol(pid)));
        }
    }
    return found;
}

} // namespace zindle::test
