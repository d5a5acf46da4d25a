/*
 * Builds and measures a chain of nested folders one step at a time, each opened relative to the
 * last, so that the depth is not bound by the longest path the kernel takes. MakeDeepTree puts a
 * small file at the bottom, which DeepTreeLevels looks for.
 */
#include "support/deep_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/owners.h"
#include "support/files.h"

namespace testsupport {

void MakeDeepTree(const std::string &top, int levels, const std::string &name) {
    MakeDirs(top);
    qlibc::Fd at(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(at.Ok()) << top << ": " << strerror(errno);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(at.Get(), name.c_str(), 0755), 0)
            << "level " << i << ": " << strerror(errno);
        // The new folder is opened through the old descriptor before Reset replaces it.
        at.Reset(openat(at.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(at.Ok()) << "level " << i << ": " << strerror(errno);
    }
    qlibc::Fd leaf(openat(at.Get(), "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(leaf.Ok()) << strerror(errno);
    ASSERT_EQ(write(leaf.Get(), "bottom", 6), 6);
}

int DeepTreeLevels(const std::string &top, bool *pLeaf, const std::string &name) {
    *pLeaf = false;
    qlibc::Fd at(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // -1 tells a top that does not open from one with no levels, which gives 0.
    if (!at.Ok()) return -1;
    int levels = 0;
    for (;;) {
        const int next =
            openat(at.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Any failure to open ends the count, not just a missing folder.
        if (next < 0) break;
        at.Reset(next);
        ++levels;
    }
    qlibc::Fd leaf(openat(at.Get(), "leaf", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char buf[16];
    // The buffer exceeds the 6 bytes expected, so a longer file is not taken for the leaf.
    const ssize_t n = leaf.Ok() ? read(leaf.Get(), buf, sizeof(buf)) : -1;
    *pLeaf = n == 6 && memcmp(buf, "bottom", 6) == 0;
    return levels;
}

bool LimitDescriptors(unsigned n) {
    // The hard limit falls too, so an unprivileged process cannot raise it again.
    const struct rlimit limit = {n, n};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace testsupport
