#pragma once
// FaultMode: how adnet-server misbehaves on purpose, for tests of the client's failure paths.
// Every request gets the same fault: slow (answers after a delay), 500, garbage (a status
// line followed by random bytes), truncated (closes mid-body), huge (a body without end),
// close (closes without answering).

#include <optional>
#include <string_view>

namespace zindle::adserver {

enum class FaultMode { None, Slow, Status500, Garbage, Truncated, Huge, Close };

std::optional<FaultMode> parseFaultMode(std::string_view name);
std::string_view faultModeName(FaultMode mode);
// Faults that need the raw socket rather than an HTTP answer.
bool isRawFault(FaultMode mode);

} // namespace zindle::adserver
