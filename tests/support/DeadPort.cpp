/*
 * Lets the system pick a loopback port by binding a socket, then closes it and returns the number,
 * alone or inside a URL.
 */
#include "tests/support/DeadPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

int unusedLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) throw std::runtime_error("no socket for a free port");
    // The zeroed port asks bind to choose one; getsockname then writes the choice back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool picked = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                        ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    // Closed without listen(), so the port is left with nobody behind it.
    ::close(sock);
    // Thrown only after the close, so a failure leaves no descriptor open.
    if (!picked || addr.sin_port == 0) throw std::runtime_error("no free loopback port");
    return ntohs(addr.sin_port);
}

std::string deadBaseUrl() { return "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()); }

}  // namespace testing_support
