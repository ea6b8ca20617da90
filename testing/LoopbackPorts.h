#pragma once
// Loopback ports for tests: a socket bound to a free port (not listening, so a connection to
// it is refused, or it is made to listen by the caller), and a port that was free a moment
// ago and that nothing listens on.

namespace zindle::test {

// A TCP socket bound to a free 127.0.0.1 port; the port number goes to `port`. The caller
// owns the descriptor.
int bindLoopbackSocket(int& port);

// A loopback port nothing listens on: bound, read and closed again.
int closedLoopbackPort();

} // namespace zindle::test
