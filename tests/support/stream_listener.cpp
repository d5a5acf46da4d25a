#include "support/stream_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/files.h"

namespace testsupport {

StreamListener::StreamListener(const std::string &path) : path_(path) {
    MakeDirs(path.substr(0, path.rfind('/')));
    (void)unlink(path.c_str());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
void StreamListener::Loop() {
    while (!stop_) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++open_;
        std::string bytes;
        char buf[4096];
        for (ssize_t n; (n = read(c, buf, sizeof(buf))) > 0;)
            bytes.append(buf, static_cast<size_t>(n));
        close(c);
        std::lock_guard<std::mutex> lock(mu_);
        connections_.push_back(bytes);
        --open_;
    }
}

std::vector<std::string> StreamListener::Connections() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        struct pollfd p = {fd_, POLLIN, 0};
        bool pending = poll(&p, 1, 0) > 0 || open_ > 0;
        if (!pending || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(mu_);
    return connections_;
}

}  // namespace testsupport
