/*
 * Hands out the build's version and commit macros and joins them with a program name into one
 * version line. Compilation stops when ZINDLE_VERSION is not defined by the build.
 */
#include "platform/foundation/BuildInfo.h"

// Written by the build (cmake/BuildCommit.cmake): defines ZINDLE_BUILD_COMMIT.
#include "zindle_build_commit.h"

#ifndef ZINDLE_VERSION
#error "the build defines ZINDLE_VERSION"
#endif

namespace zindle {

std::string_view BuildInfo::version() {
    return ZINDLE_VERSION;
}

std::string_view BuildInfo::commit() {
    return ZINDLE_BUILD_COMMIT;
}

// For example, "zindle" with version V and commit C gives "zindle V (commit C)".
std::string BuildInfo::versionLine(std::string_view program) {
    std::string line(program);
    line += ' ';
    line += version();
    line += " (commit ";
    line += commit();
    line += ')';
    return line;
}

} // namespace zindle
