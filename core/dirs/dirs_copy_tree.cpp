#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// A directory of the copy: its place below both tops, the source's status,
// and whether its entries were handed out already.
struct CopyLevel {
    std::string rel;
    struct stat st;
    bool listed = false;
};

// The owner and times of the entry just made (never through a link: it is
// itself one, or what this copy made), and the mode of one that is no link.
void KeepAttributes(int dir, const char *szName, const struct stat &st, FirstError *pFirst) {
    if (fchownat(dir, szName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM &&
        errno != EINVAL)
        pFirst->Note(errno);
    if (!S_ISLNK(st.st_mode) && fchmodat(dir, szName, st.st_mode & 07777, 0) != 0)
        pFirst->Note(errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(dir, szName, times, AT_SYMLINK_NOFOLLOW) != 0) pFirst->Note(errno);
}

// One entry that is no directory, szFrom of the open directory src as szTo of dst.
void CopyLeaf(int src, const char *szFrom, int dst, const char *szTo, const struct stat &st,
              FirstError *pFirst) {
    if (S_ISREG(st.st_mode)) {
        if (!CopyFileAt(src, szFrom, dst, szTo, {.all = true})) pFirst->Note(errno);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        const ssize_t n = readlinkat(src, szFrom, target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            pFirst->Note(n < 0 ? errno : ENAMETOOLONG);
            return;
        }
        target.resize(static_cast<size_t>(n));
        if (symlinkat(target.c_str(), dst, szTo) != 0) {
            pFirst->Note(errno);
            return;
        }
    } else if (mknodat(dst, szTo, st.st_mode & (S_IFMT | 0700), st.st_rdev) != 0) {
        pFirst->Note(errno);
        return;
    }
    KeepAttributes(dst, szTo, st, pFirst);
}

// The directory at rel below top (top itself for an empty rel).
int OpenLevel(int top, const std::string &rel) {
    return rel.empty() ? openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : OpenBelow(top, rel);
}

// The entries of one listed level copied; the directories among it made
// (mode 0700 until they are done) and put on the walk.
void CopyEntries(int srcTop, int dstTop, const CopyLevel &lv, std::vector<CopyLevel> *pWalk,
                 FirstError *pFirst) {
    Fd src(OpenLevel(srcTop, lv.rel)), dst(OpenLevel(dstTop, lv.rel));
    if (!src.Ok() || !dst.Ok()) {
        pFirst->Note(errno);
        return;
    }
    DirPtr list(ListingOf(src.Get()));
    if (!list) {
        pFirst->Note(errno);
        return;
    }
    std::vector<CopyLevel> below;
    for (const struct dirent *e; (e = readdir(list.get())) != nullptr;) {
        if (!names::IsComponent(e->d_name)) continue;
        CopyLevel next{lv.rel.empty() ? e->d_name : lv.rel + "/" + e->d_name, {}};
        if (fstatat(src.Get(), e->d_name, &next.st, AT_SYMLINK_NOFOLLOW) != 0) {
            pFirst->Note(errno);
        } else if (!S_ISDIR(next.st.st_mode)) {
            CopyLeaf(src.Get(), e->d_name, dst.Get(), e->d_name, next.st, pFirst);
        } else if (mkdirat(dst.Get(), e->d_name, 0700) != 0) {
            pFirst->Note(errno);
        } else {
            below.push_back(std::move(next));
        }
    }
    for (CopyLevel &b : below) pWalk->push_back(std::move(b));
}

// A directory whose entries are all in: its owner, mode and times.
void FinishLevel(int dstTop, const CopyLevel &lv, FirstError *pFirst) {
    const Fd dst(OpenLevel(dstTop, lv.rel));
    if (!dst.Ok()) {
        pFirst->Note(errno);
        return;
    }
    if (fchown(dst.Get(), lv.st.st_uid, lv.st.st_gid) != 0 && errno != EPERM && errno != EINVAL)
        pFirst->Note(errno);
    if (fchmod(dst.Get(), lv.st.st_mode & 07777) != 0) pFirst->Note(errno);
    const struct timespec times[2] = {lv.st.st_atim, lv.st.st_mtim};
    if (futimens(dst.Get(), times) != 0) pFirst->Note(errno);
}

}  // namespace

bool CopyTreeAt(int srcDir, const char *srcName, int dstDir, const char *dstName) {
    if (srcName == nullptr || dstName == nullptr || !names::IsComponent(srcName) ||
        !names::IsComponent(dstName)) {
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (fstatat(dstDir, dstName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT || fstatat(srcDir, srcName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    FirstError first;
    if (!S_ISDIR(st.st_mode)) {
        CopyLeaf(srcDir, srcName, dstDir, dstName, st, &first);
        errno = first.err;
        return first.err == 0;
    }
    const Fd srcTop(OpenEntry(srcDir, srcName));
    if (!srcTop.Ok()) return false;
    if (mkdirat(dstDir, dstName, 0700) != 0) return false;
    const Fd dstTop(OpenEntry(dstDir, dstName));
    if (!dstTop.Ok()) return false;
    std::vector<CopyLevel> walk{{"", st}};
    while (!walk.empty()) {
        if (walk.back().listed) {
            FinishLevel(dstTop.Get(), walk.back(), &first);
            walk.pop_back();
            continue;
        }
        walk.back().listed = true;
        const CopyLevel lv = walk.back();
        CopyEntries(srcTop.Get(), dstTop.Get(), lv, &walk, &first);
    }
    errno = first.err;
    return first.err == 0;
}

}  // namespace qlibc::dirs
