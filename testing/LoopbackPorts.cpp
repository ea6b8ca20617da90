#include "testing/LoopbackPorts.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zindle::test {

int bindLoopbackSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("loopback socket: cannot create");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If bind or getsockname fails, the descriptor is closed before the throw, so no socket is
    // left open.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("loopback socket: cannot bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

int closedLoopbackPort() {
    int port = 0;
    // Closing the socket gives the port back, so the number returned is one that nothing listens
    // on.
    close(bindLoopbackSocket(port));
    return port;
}

} // namespace zindle::test
