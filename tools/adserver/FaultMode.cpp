#include "tools/adserver/FaultMode.h"

#include <array>
#include <utility>

namespace zindle::adserver {

namespace {
constexpr std::array<std::pair<std::string_view, FaultMode>, 7> kNames = {{
    {"none", FaultMode::None},
    {"slow", FaultMode::Slow},
    {"500", FaultMode::Status500},
    {"garbage", FaultMode::Garbage},
    {"truncated", FaultMode::Truncated},
    {"huge", FaultMode::Huge},
    {"close", FaultMode::Close},
}};
} // namespace

std::optional<FaultMode> parseFaultMode(std::string_view name) {
    for (const auto& [text, mode] : kNames) {
        if (text == name) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view faultModeName(FaultMode mode) {
    for (const auto& [text, m] : kNames) {
        if (m == mode) {
            return text;
        }
    }
    return "none";
}

bool isRawFault(FaultMode mode) {
    return mode == FaultMode::Garbage || mode == FaultMode::Truncated || mode == FaultMode::Close;
}

} // namespace zindle::adserver
