// Fixed paths of root's: each directory on the way checked to be one that only
// root can change, the entry at the end never followed, and whatever an
// account planted at a name that root's readers need taken away, not used.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

constexpr int kRootDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// A name raced by another process again and again is given up on.
constexpr int kTries = 4;

// Whether only root can change the directory's entries: root's, and writable
// by no one else, or sticky (only root renames or removes an entry of root's).
bool OnlyRootChanges(const struct stat &st) {
    return S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           ((st.st_mode & kOthersWrite) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// What the entry at name is, for the log line of a refusal.
std::string WhatIsAt(int dirFd, const char *szName) {
    struct stat st;
    if (fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing that can be read";
    const char *kind = S_ISLNK(st.st_mode)    ? "a link"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a fifo"
                       : S_ISREG(st.st_mode)  ? "a file"
                                              : "a special file";
    char buf[128];
    (void)snprintf(buf, sizeof buf, "%s of uid %u, mode %04o, %u link(s)", kind,
                   static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
                   static_cast<unsigned>(st.st_nlink));
    return buf;
}

int Refuse(std::string_view path, int dirFd, const char *szName) {
    QLIBC_LOG(LOG_ERR, "refused %.*s: %s found at %s", static_cast<int>(path.size()), path.data(),
              WhatIsAt(dirFd, szName).c_str(), szName);
    errno = EPERM;
    return -1;
}

// Takes away what an account left at the name: a non-directory unlinked, a
// directory renamed out of the way first (so that its owner, filling it,
// cannot keep the name) and then removed, never entered through a link.
bool RemovePlanted(std::string_view path, int dirFd, const char *szName) {
    QLIBC_LOG(LOG_WARNING, "removing %s planted at %.*s", WhatIsAt(dirFd, szName).c_str(),
              static_cast<int>(path.size()), path.data());
    if (KindAt(dirFd, szName) != Kind::kDir)
        return unlinkat(dirFd, szName, 0) == 0 || errno == ENOENT;
    // A file system mounted there is no account's plant: never emptied.
    DirId parent, entry;
    const Fd fd(openat(dirFd, szName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Ok() || !IdOf(dirFd, &parent) || !IdOf(fd.Get(), &entry) || !SameMount(parent, entry))
        return false;
    unsigned long long tag = 0;
    (void)getrandom(&tag, sizeof tag, GRND_NONBLOCK);
    const std::string aside = ".planted." + std::to_string(tag ^ static_cast<unsigned>(getpid()));
    const char *gone = szName;
    if (renameat2(dirFd, szName, dirFd, aside.c_str(), RENAME_NOREPLACE) == 0) gone = aside.c_str();
    return RemoveTree(dirFd, gone) || gone != szName;
}

// The parts of an absolute path of plain parts; false (EINVAL) for another.
bool PartsOf(std::string_view path, std::vector<std::string> *pParts) {
    if (path.empty() || path[0] != '/' || !names::PartsArePlain(path, {.empty = true})) {
        errno = EINVAL;
        return false;
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) pParts->emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Makes the directory name of dirFd as make says; the descriptor, -1 with
// EEXIST when another process made the name first.
int MakeDirAt(int dirFd, const char *szName, const Make &make) {
    if (mkdirat(dirFd, szName, make.mode) != 0) return -1;
    const int fd = openat(dirFd, szName, kRootDirFlags);
    if (fd < 0) return -1;
    if (!make.umasked) (void)fchmod(fd, make.mode);
    if (make.uid != static_cast<uid_t>(-1) || make.gid != static_cast<gid_t>(-1))
        (void)fchown(fd, make.uid, make.gid);
    return fd;
}

// The descriptor handed to the caller, blocking unless the caller asked otherwise.
int Handed(Fd *pFd, int flags) {
    if ((flags & O_NONBLOCK) == 0) {
        const int now = fcntl(pFd->Get(), F_GETFL);
        if (now >= 0) (void)fcntl(pFd->Get(), F_SETFL, now & ~O_NONBLOCK);
    }
    return pFd->Release();
}

}  // namespace

int OpenRootDir(std::string_view path, const Make *make) {
    std::vector<std::string> parts;
    if (!PartsOf(path, &parts)) {
        QLIBC_LOG(LOG_ERR, "refused %.*s: not an absolute path of plain parts",
                  static_cast<int>(path.size()), path.data());
        return -1;
    }
    Fd dir(open("/", kRootDirFlags));
    struct stat st;
    if (!dir.Ok() || fstat(dir.Get(), &st) != 0) return -1;
    if (!OnlyRootChanges(st)) return Refuse(path, dir.Get(), ".");
    for (size_t i = 0; i < parts.size(); ++i) {
        const char *name = parts[i].c_str();
        const bool last = i + 1 == parts.size();
        const bool replace = last && make != nullptr && make->replacePlanted;
        // Only a last directory is made or replaced: a way that is not there
        // is not root's to lay.
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < kTries; ++attempt) {
            fd = openat(dir.Get(), name, kRootDirFlags);
            const int err = errno;
            if (fd >= 0) {
                if (fstat(fd, &st) == 0 && OnlyRootChanges(st)) break;
                (void)close(fd);
                fd = -1;
            } else if (err == ENOENT) {
                if (!last || make == nullptr) {
                    QLIBC_LOG(LOG_ERR, "%.*s: %s is missing", static_cast<int>(path.size()),
                              path.data(), name);
                    errno = ENOENT;
                    return -1;
                }
                fd = MakeDirAt(dir.Get(), name, *make);
                if (fd < 0 && errno != EEXIST) return -1;
                continue;
            } else if (err != ELOOP && err != ENOTDIR) {
                return -1;
            }
            if (!replace) return Refuse(path, dir.Get(), name);
            if (!RemovePlanted(path, dir.Get(), name)) return Refuse(path, dir.Get(), name);
        }
        if (fd < 0) return Refuse(path, dir.Get(), name);
        dir.Reset(fd);
        // One made here is checked as well: a process that is not root makes no folder of root's.
        if (fstat(dir.Get(), &st) != 0) return -1;
        if (!OnlyRootChanges(st)) return Refuse(path, dir.Get(), ".");
    }
    return dir.Release();
}

bool OpenRootParent(std::string_view path, Fd *pDir, std::string *pName, const Make *make) {
    std::string_view parent, name;
    if (!SplitLast(path, &parent, &name)) {
        QLIBC_LOG(LOG_ERR, "refused %.*s: no file name at its end", static_cast<int>(path.size()),
                  path.data());
        return false;
    }
    const int fd = OpenRootDir(parent, make);
    if (fd < 0) return false;
    pDir->Reset(fd);
    pName->assign(name);
    return true;
}

int OpenRootFile(std::string_view path, int flags, const RootFile &how) {
    Fd dir;
    std::string name;
    if (!OpenRootParent(path, &dir, &name)) return -1;
    struct stat st;
    if (fstat(dir.Get(), &st) != 0) return -1;
    const bool shared = (st.st_mode & kOthersWrite) != 0;
    const bool create = (flags & O_CREAT) != 0;
    const bool excl = (flags & O_EXCL) != 0;
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (create) {
            Fd made(openat(dir.Get(), name.c_str(), base | O_CREAT | O_EXCL, how.mode));
            if (made.Ok()) {
                (void)fchmod(made.Get(), how.mode);
                return Handed(&made, flags);
            }
            if (errno != EEXIST || excl) return -1;
        }
        Fd fd(openat(dir.Get(), name.c_str(), base));
        const int err = errno;
        if (fd.Ok()) {
            if (fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
                (!shared || (st.st_uid == 0 && st.st_nlink == 1))) {
                if ((flags & O_TRUNC) != 0 && ftruncate(fd.Get(), 0) != 0) return -1;
                return Handed(&fd, flags);
            }
        } else if (err == ENOENT) {
            if (create) continue;  // removed since: made now
            return -1;
        } else if (err != ELOOP && err != ENXIO && err != EISDIR && err != EWOULDBLOCK) {
            return -1;
        }
        if (!create || !how.replacePlanted || !shared) return Refuse(path, dir.Get(), name.c_str());
        if (!RemovePlanted(path, dir.Get(), name.c_str()))
            return Refuse(path, dir.Get(), name.c_str());
    }
    return Refuse(path, dir.Get(), name.c_str());
}

}  // namespace qlibc::dirs
