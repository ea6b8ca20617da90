/*
 * Maps fault mode names to FaultMode values and back through one table, and sorts the modes into
 * those written on the bare socket and those given as an HTTP answer. parseFaultMode and
 * faultModeName both scan the same kNames table, so a mode added to the enum needs a row there to
 * be named or parsed.
 */
#include "tools/adserver/FaultMode.h"

#include <array>
#include <utility>

namespace zindle::adserver {

namespace {
// The count 18 must match the rows; each mode appears once, so a search in either direction finds
// a single match.
constexpr std::array<std::pair<std::string_view, FaultMode>, 18> kNames = {{
    {"none", FaultMode::None},
    {"slow", FaultMode::Slow},
    {"500", FaultMode::Status500},
    {"garbage", FaultMode::Garbage},
    {"truncated", FaultMode::Truncated},
    {"huge", FaultMode::Huge},
    {"close", FaultMode::Close},
    {"drip", FaultMode::Drip},
    {"stall", FaultMode::Stall},
    {"short", FaultMode::Short},
    {"cut", FaultMode::Cut},
    {"reset", FaultMode::Reset},
    {"no-location", FaultMode::NoLocation},
    {"loop", FaultMode::Loop},
    {"empty", FaultMode::Empty},
    {"status", FaultMode::Status},
    {"bomb", FaultMode::Bomb},
    {"big", FaultMode::Big},
}};
} // namespace

// Linear search with exact, case-sensitive matching, so "Drip" or " drip" give nullopt.
std::optional<FaultMode> parseFaultMode(std::string_view name) {
    for (const auto& [text, mode] : kNames) {
        if (text == name) {
            return mode;
        }
    }
    return std::nullopt;
}

// A mode with no row in the table is named "none".
std::string_view faultModeName(FaultMode mode) {
    for (const auto& [text, m] : kNames) {
        if (m == mode) {
            return text;
        }
    }
    return "none";
}

const char* faultModeList() {
    return "slow, 500, status, garbage, truncated, huge, close, drip, stall, short, cut, reset, "
           "no-location, loop, empty, bomb, big";
}

// True for the nine modes that write to the socket themselves; every other mode, None included,
// gives false.
bool isRawFault(FaultMode mode) {
    switch (mode) {
    case FaultMode::Garbage:
    case FaultMode::Truncated:
    case FaultMode::Huge:
    case FaultMode::Close:
    case FaultMode::Drip:
    case FaultMode::Stall:
    case FaultMode::Short:
    case FaultMode::Cut:
    case FaultMode::Reset:
        return true;
    default:
        return false;
    }
}

} // namespace zindle::adserver
