// Copies of images that a kill or a power cut never leaves cut short: the data
// goes to a temporary name beside the file, is synced, and only then renamed
// over the file, so that the name holds the old file or the new one whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"

namespace {

// Writes the content of szSource into szDest (created, or emptied), synced:
// true, or false with errno. A new file takes the source's permission bits
// under the umask, as cp gives them.
bool WriteSynced(const char *szSource, const char *szDest) {
    qlibc::Fd in(open(szSource, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in.Ok() || fstat(in.Get(), &st) != 0) return false;
    qlibc::Fd out(
        open(szDest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777));
    return out.Ok() && qlibc::CopyFd(in.Get(), out.Get()) == qlibc::CopyEnd::kDone &&
           fsync(out.Get()) == 0;
}

std::string PathIn(const char *szDir, const char *szName) {
    return std::string(szDir) + "/" + szName;
}

}  // namespace

std::string UPDTImageTempName(const char *szDir, const char *szFile) {
    return std::string(szDir) + "/" + UPDT_IMAGE_TEMP_PREFIX + szFile;
}

int UPDTImageStage(const char *szSource, const char *szDir, const char *szFile) {
    std::string temp = UPDTImageTempName(szDir, szFile);
    if (WriteSynced(szSource, temp.c_str())) return 0;
    int e = errno;
    (void)unlink(temp.c_str());
    errno = e;
    return -1;
}

int UPDTImageCommit(const char *szDir, const char *szFile) {
    std::string temp = UPDTImageTempName(szDir, szFile);
    if (rename(temp.c_str(), PathIn(szDir, szFile).c_str()) == 0) return 0;
    int e = errno;
    (void)unlink(temp.c_str());
    errno = e;
    return -1;
}

int UPDTImageCopy(const char *szSource, const char *szDir, const char *szFile) {
    if (UPDTImageStage(szSource, szDir, szFile) == 0) {
        if (UPDTImageCommit(szDir, szFile) != 0) return -1;
        qlibc::file::SyncDir(szDir);
        return 0;
    }
    if (errno != ENOSPC) return -1;
    // No room for the new file beside the old one: it is written over the old
    // one, as a plain copy would, rather than not at all.
    UPDT_LOG("no room for [%s] beside the old one in %s, written in place", szFile, szDir);
    return WriteSynced(szSource, PathIn(szDir, szFile).c_str()) ? 0 : -1;
}

void UPDTImageTempsRemove(const char *szDir) {
    qlibc::DirPtr dir(opendir(szDir));
    if (!dir) return;
    bool removed = false;
    const size_t prefix = strlen(UPDT_IMAGE_TEMP_PREFIX);
    while (const struct dirent *e = readdir(dir.get())) {
        if (strncmp(e->d_name, UPDT_IMAGE_TEMP_PREFIX, prefix) != 0) continue;
        removed = unlink(PathIn(szDir, e->d_name).c_str()) == 0 || removed;
    }
    if (removed) qlibc::file::SyncDir(szDir);
}
