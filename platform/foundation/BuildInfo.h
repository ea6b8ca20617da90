#pragma once
// BuildInfo: what a program says about its own build for `--version`: the project's version
// and the commit it was built from ("unknown" when the sources were not in a git checkout).
//
//   std::puts(BuildInfo::versionLine("zindle").c_str());   // "zindle 0.1.0 (commit 0eefc1c4a2b1)"
//
// It lives in a library of its own (zindle_build_info) that only programs link: the commit
// changes with every commit, and nothing else should be rebuilt for it.

#include <string>
#include <string_view>

namespace zindle {

class BuildInfo {
public:
    static std::string_view version();
    static std::string_view commit();
    // "PROGRAM VERSION (commit COMMIT)".
    static std::string versionLine(std::string_view program);
};

} // namespace zindle
