#include "support/kerberos.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/child.h"

namespace testsupport {

std::string KinitMissing() {
    if (access(kKinit, X_OK) != 0)
        return std::string(kKinit) + " is not installed (Debian package krb5-user)";
    return "";
}

namespace {

// A UDP socket bound to port 88 of a loopback address, or -1.
int Bound(int family) {
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage at = {};
    socklen_t size;
    if (family == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&at);
        a->sin_family = AF_INET;
        a->sin_port = htons(88);
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof(*a);
    } else {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&at);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(88);
        // Binding to ::1 itself rather than to the wildcard address keeps this socket from
        // clashing with the IPv4 one on the same port.
        a->sin6_addr = in6addr_loopback;
        size = sizeof(*a);
    }
    if (bind(fd, reinterpret_cast<sockaddr *>(&at), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

KdcAsked KinitAsks(const std::string &principal) {
    KdcAsked asked;
    const int v4 = Bound(AF_INET), v6 = Bound(AF_INET6);
    if (v4 < 0 || v6 < 0) {
        asked.err = std::string("the stand-in KDC cannot listen: ") + strerror(errno);
        if (v4 >= 0) close(v4);
        if (v6 >= 0) close(v6);
        return asked;
    }
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::thread kdc([&] {
        pollfd fds[2] = {{v4, POLLIN, 0}, {v6, POLLIN, 0}};
        while (!done) {
            // The limit of 20 ms brings the loop back to look at done even when nothing arrives;
            // without it the join could wait forever.
            if (poll(fds, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & POLLIN) == 0) continue;
                char request[4096];
                sockaddr_storage from = {};
                socklen_t size = sizeof(from);
                ssize_t n = recvfrom(fds[i].fd, request, sizeof(request), 0,
                                     reinterpret_cast<sockaddr *>(&from), &size);
                if (n <= 0) continue;
                {
                    std::lock_guard<std::mutex> hold(mutex);
                    asked.reached.insert(i == 0 ? "127.0.0.1" : "::1");
                }
                (void)sendto(fds[i].fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&from), size);
            }
        }
    });
    ChildResult r = RunChild({kKinit, principal});
    // The order matters: the thread must have ended before the sockets it polls are closed and
    // before asked, which it writes to, is returned.
    done = true;
    kdc.join();
    close(v4);
    close(v6);
    asked.status = r.status;
    asked.err = r.err;
    return asked;
}

}  // namespace testsupport
