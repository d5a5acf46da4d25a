/*
 * Binds a datagram socket at /dev/log and keeps each non-empty message sent there as a parsed
 * SyslogMessage. A background thread polls the socket, and Messages() also drains it before it
 * answers. Both do so under mu_, so messages_ stays in the order of arrival. Texts() and Has()
 * work on the copy that Messages() returns.
 */
#include "support/syslog_capture.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {

// For "<13>Jan  1 00:00:00 app: hi" the '>' is at 3, so the ident starts at 3 + 1 + 16 = 20 and
// the result is 13, "app" and "hi". Input without a priority in front comes back whole as the
// text, with priority 0.
SyslogMessage ParseDatagram(const std::string &d) {
    SyslogMessage m{0, "", d};
    if (d.empty() || d[0] != '<') return m;
    size_t close = d.find('>');
    if (close == std::string::npos) return m;
    m.priority = atoi(d.substr(1, close - 1).c_str());
    // "<pri>Mmm dd hh:mm:ss ident: text"
    size_t afterStamp = close + 1 + 16;
    if (afterStamp > d.size()) return m;
    size_t colon = d.find(": ", afterStamp);
    if (colon == std::string::npos) {
        m.text = d.substr(afterStamp);
        return m;
    }
    m.ident = d.substr(afterStamp, colon - afterStamp);
    m.text = d.substr(colon + 2);
    while (!m.text.empty() && m.text.back() == '\n') m.text.pop_back();
    return m;
}

}  // namespace

SyslogCapture::SyslogCapture() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        ADD_FAILURE() << "socket: " << strerror(errno);
        return;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    (void)unlink(addr.sun_path);
    if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ADD_FAILURE() << "bind /dev/log: " << strerror(errno);
        return;
    }
    int big = 1 << 20;
    (void)setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    thread_ = std::thread([this] { Loop(); });
}

SyslogCapture::~SyslogCapture() {
    // The poll in Loop() waits at most 20 ms, so the thread soon sees the flag; it must have ended
    // before the descriptor it reads is closed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    (void)unlink("/dev/log");
}

// A datagram is taken and kept under the lock, so that Messages() never misses
// one that is between the two.
void SyslogCapture::Loop() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        TakeQueued();
    }
}

void SyslogCapture::TakeQueued() {
    char buf[8192];
    // An empty datagram makes recv return 0, which must not end the loop; a drained queue returns
    // -1 and does.
    for (ssize_t n; (n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT)) >= 0;)
        if (n > 0) messages_.push_back(ParseDatagram(std::string(buf, static_cast<size_t>(n))));
}

std::vector<SyslogMessage> SyslogCapture::Messages() {
    // A datagram sent before this call is queued already.
    std::lock_guard<std::mutex> lock(mu_);
    if (fd_ >= 0) TakeQueued();
    return messages_;
}

std::vector<std::string> SyslogCapture::Texts() {
    std::vector<std::string> out;
    for (const auto &m : Messages()) out.push_back(m.text);
    return out;
}

bool SyslogCapture::Has(const std::string &pattern) {
    std::regex re(pattern);
    for (const auto &m : Messages())
        if (std::regex_match(m.text, re)) return true;
    return false;
}

}  // namespace testsupport
