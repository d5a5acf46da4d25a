#include "support/stream_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/files.h"
#include "support/wait.h"

namespace testsupport {

StreamListener::StreamListener(const std::string &path) : path_(path) {
    MakeDirs(path.substr(0, path.rfind('/')));
    (void)unlink(path.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (fd_ < 0 || path.size() >= sizeof(addr.sun_path)) throw std::runtime_error("socket");
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(fd_, 16) != 0)
        throw std::runtime_error("bind " + path);
    thread_ = std::thread([this] { Loop(); });
}

StreamListener::~StreamListener() {
    stop_ = true;
    thread_.join();
    close(fd_);
    (void)unlink(path_.c_str());
}

// One connection at a time: the writers under test connect, write and close.
// A connection is taken and read whole under the lock, so that Connections()
// never misses one that is between the two.
void StreamListener::Loop() {
    while (!stop_) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        TakePending();
    }
}

void StreamListener::TakePending() {
    for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        std::string bytes;
        char buf[4096];
        for (;;) {
            ssize_t n = read(c, buf, sizeof(buf));
            if (n > 0) {
                bytes.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                // The writer has not closed yet: wait for its end.
                struct pollfd p = {c, POLLIN, 0};
                if (poll(&p, 1, static_cast<int>(kPatience.count())) > 0) continue;
            }
            break;
        }
        close(c);
        connections_.push_back(bytes);
    }
}

std::vector<std::string> StreamListener::Connections() {
    std::lock_guard<std::mutex> lock(mu_);
    TakePending();
    return connections_;
}

}  // namespace testsupport
