/*
 * Opens, copies, unlinks and changes the mode of single directory entries without following links.
 * OpenEntryOf is the base: it turns a path into an open directory and a last name, and the
 * path-taking helpers then work on that pair with *at calls, so the path is not resolved a second
 * time. DropLinkAt and ChmodAt start from a directory the caller already holds. NotifyIndex stands
 * apart and only passes changes to the index queues.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "share/ea/ea_ops_internal.h"

bool drav::ea::g_keepStream = false;

int drav::ea::OpenDirNoFollow(const char *szDir, int dirFd) {
    return openat(dirFd, szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool drav::ea::IsLink(const char *szPath) {
    struct stat st;
    return lstat(szPath, &st) == 0 && S_ISLNK(st.st_mode);
}

bool drav::ea::OpenEntryOf(const char *szPath, Entry *pEntry) {
    std::string_view path(szPath);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!qlibc::names::IsComponent(name)) {
        errno = EINVAL;
        return false;
    }
    // "/a/b/" gives base "/a" and name "b"; "/b" keeps "/" as its base; a bare "b" has an empty
    // base and starts from the working directory.
    const std::string_view base =
        slash == std::string_view::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    pEntry->dir.Reset(!base.empty() && base[0] == '/' ? qlibc::dirs::OpenPath(base)
                                                      : qlibc::dirs::OpenBelow(AT_FDCWD, base));
    if (!pEntry->dir.Ok()) return false;
    pEntry->name.assign(name);
    return true;
}

int drav::ea::OpenEntryFile(const char *szPath, int flags, mode_t mode) {
    Entry e;
    if (!OpenEntryOf(szPath, &e)) return -1;
    return openat(e.dir.Get(), e.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool drav::ea::CopyEntryFile(const char *szFrom, const char *szTo) {
    Entry from, to;
    // Both directories are opened before the copy starts, so a bad path on either side leaves the
    // destination untouched.
    return OpenEntryOf(szFrom, &from) && OpenEntryOf(szTo, &to) &&
           qlibc::dirs::CopyFileAt(from.dir.Get(), from.name.c_str(), to.dir.Get(),
                                   to.name.c_str());
}

int drav::ea::UnlinkEntry(const char *szPath) {
    Entry e;
    if (!OpenEntryOf(szPath, &e)) return -1;
    return unlinkat(e.dir.Get(), e.name.c_str(), 0);
}

void drav::ea::DropLinkAt(int dir, const char *szName) {
    if (qlibc::dirs::KindAt(dir, szName) == qlibc::dirs::Kind::kLink)
        (void)unlinkat(dir, szName, 0);
}

int drav::ea::ChmodAt(int dir, const char *szName, mode_t mode) {
    // O_NONBLOCK keeps the open from waiting for a writer when the entry is a pipe.
    qlibc::Fd fd(openat(dir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.Ok() ? fchmod(fd.Get(), mode) : -1;
}

int drav::ea::OpenEADirOf(const std::string &path, Entry *pHolder, bool *pLinked) {
    if (pLinked != nullptr) *pLinked = false;
    const std::string eaDir = EADirOf(path);
    if (eaDir.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A link higher up the path fails here and leaves *pLinked false; only a link at "@eaDir"
    // itself sets it, and by then *pHolder is filled for the caller to act on.
    if (!OpenEntryOf(eaDir.c_str(), pHolder)) return -1;
    const int fd = qlibc::dirs::OpenEntry(pHolder->dir.Get(), pHolder->name.c_str());
    if (fd < 0 && errno == ELOOP && pLinked != nullptr) *pLinked = true;
    return fd;
}

std::string drav::ea::EADirOf(const std::string &path) {
    static constexpr std::string_view kEADir = "@eaDir";
    // The first match counts: "/v/@eaDir/f/@eaDir/g" gives "/v/@eaDir".
    size_t at = path.find(kEADir);
    return at == std::string::npos ? std::string() : path.substr(0, at + kEADir.size());
}

void drav::ea::NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                           int mediaMode, int fileOp) {
    // Both results are dropped, so a queue that fails does not affect the caller's operation.
    if (pOpt == nullptr || pOpt->mediaIndex == 1) (void)DRAVIndexPathAdd(szPath, szOld, mediaMode);
    if (pOpt == nullptr || pOpt->fileIndex == 1) IndexFIndexAdd(szPath, szOld, fileOp);
}
