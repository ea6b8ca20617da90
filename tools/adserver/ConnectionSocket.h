#pragma once
// ConnectionSocket: finds the socket of the connection a request came on, so that a fault can
// answer on the bare socket (FaultAnswers) from inside a handler. httplib does not hand the socket
// to handlers; the request's two ports name the connection, and the process's descriptors are
// searched for the one with those ends.

#include <httplib.h>

namespace zindle::adserver {

class ConnectionSocket {
public:
    // The socket whose local and remote ports are the request's; -1 when none is found.
    static int socketOf(const httplib::Request& request);
};

} // namespace zindle::adserver
