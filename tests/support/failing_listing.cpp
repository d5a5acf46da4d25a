/*
 * Replaces readdir and closedir for the whole program and makes listings of one chosen directory
 * break off with EIO. A FailingListing arms the shared state and its destructor disarms it; in
 * between, each readdir call asks FailsNow first.
 */
#include "support/failing_listing.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

// One state for the whole program, so only one directory can be armed at a time: a second
// FailingListing takes over from the first. The lock guards every field.
struct Armed {
    std::mutex lock;
    bool on = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int failed = 0;
    int left = -1;               // listings still to fail (-1: each)
    std::map<DIR *, int> calls;  // per stream of the directory
};

Armed &State() {
    static Armed armed;
    return armed;
}

using ReaddirFn = struct dirent *(*)(DIR *);
using ClosedirFn = int (*)(DIR *);

ReaddirFn RealReaddir() {
    // RTLD_NEXT finds the definition after this program's own, which a plain call would reach
    // again and recurse without end.
    static const auto real = reinterpret_cast<ReaddirFn>(dlsym(RTLD_NEXT, "readdir"));
    return real;
}

ClosedirFn RealClosedir() {
    static const auto real = reinterpret_cast<ClosedirFn>(dlsym(RTLD_NEXT, "closedir"));
    return real;
}

// Whether this call of the stream is the one that fails.
bool FailsNow(DIR *dir) {
    Armed &a = State();
    const std::lock_guard<std::mutex> hold(a.lock);
    if (!a.on) return false;
    struct stat st;
    // Compared by device and inode, so the directory is recognised whatever path it was opened by.
    if (fstat(dirfd(dir), &st) != 0 || st.st_dev != a.dev || st.st_ino != a.ino) return false;
    // Only the third call of a stream fails: two entries come through first, and a fourth call is
    // passed on. With listings = 1 the first stream to get there uses up left, and later streams
    // read to their end.
    if (++a.calls[dir] != 3 || a.left == 0) return false;
    if (a.left > 0) --a.left;
    ++a.failed;
    return true;
}

}  // namespace

extern "C" struct dirent *readdir(DIR *dir) {
    if (FailsNow(dir)) {
        errno = EIO;
        return nullptr;
    }
    return RealReaddir()(dir);
}

extern "C" int closedir(DIR *dir) {
    {
        Armed &a = State();
        const std::lock_guard<std::mutex> hold(a.lock);
        // Forgotten before the real close, because a later opendir may return the same address and
        // must start counting from zero.
        a.calls.erase(dir);
    }
    return RealClosedir()(dir);
}

namespace testsupport {

FailingListing::FailingListing(const std::string &dir, int listings) {
    struct stat st;
    EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
    Armed &a = State();
    const std::lock_guard<std::mutex> hold(a.lock);
    a.on = true;
    a.dev = st.st_dev;
    a.ino = st.st_ino;
    a.failed = 0;
    a.left = listings;
    a.calls.clear();
}

FailingListing::~FailingListing() {
    Armed &a = State();
    const std::lock_guard<std::mutex> hold(a.lock);
    // The failed count is kept, so Failed still answers after the object is gone, until the next
    // one resets it.
    a.on = false;
    a.calls.clear();
}

int FailingListing::Failed() {
    Armed &a = State();
    const std::lock_guard<std::mutex> hold(a.lock);
    return a.failed;
}

}  // namespace testsupport
