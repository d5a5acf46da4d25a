#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/cxx/watch.h"

namespace {

// A watched inode: a directory on the way to a watched path cares only about
// the entries of the names that follow it; a watched path's own inode about
// anything.
struct Watched {
    std::set<std::string, std::less<>> names;
    bool all = false;
};

constexpr uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

qlibc::Fd g_fd;
// The process's mount table: a file system mounted on a watched path or a
// folder on its way changes what the path names and gives no notice; the
// table's poll tells every mount and unmount.
qlibc::Fd g_mounts;
// Both asked after in one epoll_wait: the one system call of a quiet check,
// on every kernel the appliance runs; a poll(2) of the two costs more than
// twice as much, since it asks each again.
qlibc::Fd g_ready;
constexpr uint64_t kQueueTag = 1, kMountsTag = 2;
bool g_failed = false;
unsigned long g_count = 1;  // never 0: a lock's Notices() of 0 means none read
std::map<int, Watched> g_watched;

// A forked child shares the parent's queue: it reads none of it.
void ForgetInChild() {
    g_ready.Reset();
    g_fd.Reset();
    g_mounts.Reset();
    g_failed = false;
    g_watched.clear();
    ++g_count;
}

bool Ready() {
    if (g_fd.Ok()) return true;
    if (g_failed) return false;
    static const bool registered = pthread_atfork(nullptr, nullptr, ForgetInChild) == 0;
    if (!registered) {
        g_failed = true;
        return false;
    }
    g_mounts.Reset(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (g_mounts.Ok()) g_fd.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (g_fd.Ok()) g_ready.Reset(epoll_create1(EPOLL_CLOEXEC));
    struct epoll_event mounts = {.events = EPOLLPRI, .data = {.u64 = kMountsTag}};
    struct epoll_event queue = {.events = EPOLLIN, .data = {.u64 = kQueueTag}};
    g_failed = !g_ready.Ok() ||
               epoll_ctl(g_ready.Get(), EPOLL_CTL_ADD, g_mounts.Get(), &mounts) != 0 ||
               epoll_ctl(g_ready.Get(), EPOLL_CTL_ADD, g_fd.Get(), &queue) != 0;
    if (g_failed) {
        g_ready.Reset();
        g_fd.Reset();
        g_mounts.Reset();
    }
    return !g_failed;
}

bool Watch(const std::string &path, uint32_t mask, std::string_view name, bool all) {
    const int wd = inotify_add_watch(g_fd.Get(), path.c_str(), mask | IN_DONT_FOLLOW | IN_MASK_ADD);
    if (wd < 0) return false;
    Watched &w = g_watched[wd];
    if (all) w.all = true;
    if (!name.empty() && w.names.find(name) == w.names.end()) w.names.emplace(name);
    return true;
}

bool Counts(const struct inotify_event &e) {
    if ((e.mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0) return true;
    auto it = g_watched.find(e.wd);
    if (it == g_watched.end()) return false;
    if (it->second.all || (e.mask & kSelf) != 0 || e.len == 0) return true;
    return it->second.names.find(std::string_view(e.name)) != it->second.names.end();
}

// Every notice in the queue read; the count moved when one was about a
// watched path, or when the queue could not be read.
void ReadQueue() {
    // Room for a full notice of any name: a shorter read leaves the queue empty.
    alignas(struct inotify_event) char buf[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = read(g_fd.Get(), buf, sizeof(buf));
        if (n < 0) {
            if (errno == EAGAIN) return;
            if (errno == EINTR) continue;
            ++g_count;
            return;
        }
        bool counted = false;
        for (ssize_t off = 0; off < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buf + off);
            counted = counted || Counts(*e);
            if ((e->mask & IN_IGNORED) != 0) g_watched.erase(e->wd);
            off += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
        if (counted) ++g_count;
        if (n <= static_cast<ssize_t>(sizeof(buf) - sizeof(struct inotify_event) - NAME_MAX - 1))
            return;
    }
}

// The queue read only when it holds notices.
void PollRound() {
    struct epoll_event ready[2];
    int n;
    do {
        n = epoll_wait(g_ready.Get(), ready, 2, 0);
    } while (n < 0 && errno == EINTR);
    uint64_t tags = n < 0 ? kQueueTag | kMountsTag : 0;  // no answer: both may have changed
    for (int i = 0; i < n; ++i) tags |= ready[i].data.u64;
    if ((tags & kMountsTag) != 0) ++g_count;
    if ((tags & kQueueTag) != 0) ReadQueue();
}

}  // namespace

namespace qlibc::watch {

bool Add(const char *path) {
    if (path == nullptr || path[0] != '/' || !Ready()) return false;
    std::string dir = "/";
    for (std::string_view name : Parts(path)) {
        if (name == "." || name == "..") return false;
        if (!Watch(dir, kEntries | kSelf | IN_ONLYDIR, name, false)) return false;
        std::string next = dir + std::string(name);
        // A link on the way would lead elsewhere than the entries watched.
        struct stat st;
        if (lstat(next.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
        dir = next + "/";
    }
    dir.pop_back();
    return Watch(dir, IN_MODIFY | IN_ATTRIB | kEntries | kSelf, {}, true);
}

unsigned long Now() {
    if (!Ready()) return ++g_count;
    PollRound();
    return g_count;
}

}  // namespace qlibc::watch
