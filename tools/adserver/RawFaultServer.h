#pragma once
// RawFaultServer: the HTTP server of adnet-server when its fault needs the bare socket
// (garbage, truncated, close). It reads each request's head, logs it, and then answers
// wrongly on purpose instead of handing the connection to the HTTP machinery.

#include "tools/adserver/FaultMode.h"
#include "tools/adserver/RequestLog.h"

#include <httplib.h>

namespace zindle::adserver {

class RawFaultServer : public httplib::Server {
public:
    RawFaultServer(FaultMode mode, RequestLog& log) : mode_(mode), log_(log) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    FaultMode mode_;
    RequestLog& log_;
};

} // namespace zindle::adserver
