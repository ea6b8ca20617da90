/*
 * Finds a request's connection by listing the process's open descriptors and keeping the first
 * socket whose local and peer ports both equal the request's ports. Each descriptor is probed with
 * getsockname and getpeername.
 */
#include "tools/adserver/ConnectionSocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace zindle::adserver {

namespace {
// Answers -1 for any family other than IPv4 or IPv6.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}
} // namespace

int ConnectionSocket::socketOf(const httplib::Request& request) {
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors) {
        return -1;
    }
    int found = -1;
    while (dirent* entry = readdir(descriptors)) {
        // Skips entries such as . and .., whose names do not start with a digit.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        int fd = std::stoi(entry->d_name);
        sockaddr_storage local{};
        sockaddr_storage remote{};
        socklen_t localLength = sizeof local;
        socklen_t remoteLength = sizeof remote;
        // Descriptors that are not connected sockets fail one of the two calls and are passed
        // over.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
            portOf(local) == request.local_port && portOf(remote) == request.remote_port) {
            found = fd;
            break;
        }
    }
    // Closed on both paths out of the loop, found or not.
    closedir(descriptors);
    return found;
}

} // namespace zindle::adserver
