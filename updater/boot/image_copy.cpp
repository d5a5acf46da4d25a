// Copies of images that a kill or a power cut never leaves cut short: the data
// goes to a temporary name beside the file, is synced, and only then renamed
// over the file, so that the name holds the old file or the new one whole.
// The directory (the boot partition's mount, the backup on a volume) is
// entered from "/" without following a link and every change is an *at call
// on it, so that a link planted on the way or at a name is never written
// through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"

namespace {

// The source as a regular file, never through a link at its name (nor a
// FIFO that would block the open): the descriptor, or -1 with errno.
int OpenSource(const char *szSource, struct stat *pSt) {
    qlibc::Fd in(open(szSource, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.Ok() || fstat(in.Get(), pSt) != 0) return -1;
    if (!S_ISREG(pSt->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return in.Release();
}

// Writes the content of szSource into the entry name of dirFd, synced: true,
// or false with errno. fresh: the entry is made new (whatever was there
// removed first), else a regular file there is emptied and written. A new file
// takes the source's permission bits under the umask, as cp gives them.
bool WriteSynced(const char *szSource, int dirFd, const char *szName, bool fresh) {
    struct stat st;
    const qlibc::Fd in(OpenSource(szSource, &st));
    if (!in.Ok()) return false;
    if (fresh && unlinkat(dirFd, szName, 0) != 0 && errno != ENOENT) return false;
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC);
    const qlibc::Fd out(openat(dirFd, szName, flags, st.st_mode & 0777));
    struct stat ost;
    if (!out.Ok() || fstat(out.Get(), &ost) != 0) return false;
    if (!S_ISREG(ost.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return qlibc::CopyFd(in.Get(), out.Get()) == qlibc::CopyEnd::kDone && fsync(out.Get()) == 0;
}

std::string TempEntry(const char *szFile) {
    return std::string(UPDT_IMAGE_TEMP_PREFIX) + szFile;
}

// szDir entered from "/" without a link on the way (-1 with errno).
qlibc::Fd WalkedDir(const char *szDir) {
    return qlibc::dirs::OpenPath(szDir);
}

int Staged(const char *szSource, int dirFd, const char *szFile) {
    const std::string temp = TempEntry(szFile);
    if (WriteSynced(szSource, dirFd, temp.c_str(), true)) return 0;
    int e = errno;
    (void)unlinkat(dirFd, temp.c_str(), 0);
    errno = e;
    return -1;
}

int Committed(int dirFd, const char *szFile) {
    const std::string temp = TempEntry(szFile);
    if (renameat(dirFd, temp.c_str(), dirFd, szFile) == 0) return 0;
    int e = errno;
    (void)unlinkat(dirFd, temp.c_str(), 0);
    errno = e;
    return -1;
}

}  // namespace

std::string UPDTImageTempName(const char *szDir, const char *szFile) {
    return std::string(szDir) + "/" + TempEntry(szFile);
}

int UPDTImageStage(const char *szSource, const char *szDir, const char *szFile) {
    const qlibc::Fd dir(WalkedDir(szDir));
    return dir.Ok() ? Staged(szSource, dir.Get(), szFile) : -1;
}

int UPDTImageCommit(const char *szDir, const char *szFile) {
    const qlibc::Fd dir(WalkedDir(szDir));
    return dir.Ok() ? Committed(dir.Get(), szFile) : -1;
}

int UPDTImageCopy(const char *szSource, const char *szDir, const char *szFile) {
    const qlibc::Fd dir(WalkedDir(szDir));
    if (!dir.Ok()) return -1;
    if (Staged(szSource, dir.Get(), szFile) == 0) {
        if (Committed(dir.Get(), szFile) != 0) return -1;
        (void)fsync(dir.Get());
        return 0;
    }
    if (errno != ENOSPC) return -1;
    // No room for the new file beside the old one: it is written over the old
    // one, as a plain copy would, rather than not at all.
    UPDT_LOG("no room for [%s] beside the old one in %s, written in place", szFile, szDir);
    return WriteSynced(szSource, dir.Get(), szFile, false) ? 0 : -1;
}

void UPDTImageTempsRemove(const char *szDir) {
    qlibc::Fd dirFd(WalkedDir(szDir));
    if (!dirFd.Ok()) return;
    const int fd = dirFd.Get();
    bool removed = false;
    (void)qlibc::dirs::EachEntryIn(fd, [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (std::string_view(m.name).starts_with(UPDT_IMAGE_TEMP_PREFIX))
            removed = unlinkat(fd, m.name, 0) == 0 || removed;
        return false;
    });
    if (removed) (void)fsync(fd);
}
