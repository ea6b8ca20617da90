#pragma once
// FaultMode: how adnet-server misbehaves on purpose, for tests of the client's failure paths.
// `--fault MODE` gives every request the same fault; a page {"fault": MODE, ...} of an --ads
// file faults one path only.
//
//   slow         answers after a delay ("seconds")
//   500, status  answers with status 500, or with the page's "status"
//   garbage      a status line followed by random bytes, never a whole head
//   truncated    declares 64 KiB, sends 16 KiB and closes
//   huge         a body without end, as fast as the client takes it
//   close        closes without answering
//   drip         status and head at once, then one body byte a second, never ending
//   stall        head and half the body, then silence with the connection open
//   short        200 without Content-Length, closed after half the body
//   cut          the body's length declared, closed after half of it
//   reset        a TCP reset after the request
//   no-location  302 without Location
//   loop         a redirect to itself
//   empty        200 with an empty body
//   bomb         a small valid PNG whose header declares 30000 x 30000 pixels
//   big          a PNG that decodes to 8192 x 8192 pixels

#include <optional>
#include <string>
#include <string_view>

namespace zindle::adserver {

enum class FaultMode {
    None,
    Slow,
    Status500,
    Garbage,
    Truncated,
    Huge,
    Close,
    Drip,
    Stall,
    Short,
    Cut,
    Reset,
    NoLocation,
    Loop,
    Empty,
    Status,
    Bomb,
    Big,
};

// One fault to answer with, and what it needs.
struct Fault {
    FaultMode mode = FaultMode::None;
    double seconds = 5;              // slow
    int status = 500;                // status
    std::optional<std::string> body; // instead of the routed answer's body
    std::string contentType;         // with body; empty: text/plain
};

std::optional<FaultMode> parseFaultMode(std::string_view name);
std::string_view faultModeName(FaultMode mode);
// "slow, 500, ..." : every mode but none, for help texts and messages.
const char* faultModeList();
// Faults written on the bare socket rather than as an HTTP answer.
bool isRawFault(FaultMode mode);

} // namespace zindle::adserver
