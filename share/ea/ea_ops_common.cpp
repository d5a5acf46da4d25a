#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "share/ea/ea_ops_internal.h"

bool drav::ea::g_keepStream = false;

int drav::ea::OpenDirNoFollow(const char *szDir, int dirFd) {
    return openat(dirFd, szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool drav::ea::IsLink(const char *szPath) {
    struct stat st;
    return lstat(szPath, &st) == 0 && S_ISLNK(st.st_mode);
}

void drav::ea::DropLink(const char *szPath) {
    if (IsLink(szPath)) (void)unlink(szPath);
}

std::string drav::ea::EADirOf(const std::string &path) {
    static constexpr std::string_view kEADir = "@eaDir";
    size_t at = path.find(kEADir);
    return at == std::string::npos ? std::string() : path.substr(0, at + kEADir.size());
}

void drav::ea::NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                           int mediaMode, int fileOp) {
    if (pOpt == nullptr || pOpt->mediaIndex == 1) (void)DRAVIndexPathAdd(szPath, szOld, mediaMode);
    if (pOpt == nullptr || pOpt->fileIndex == 1) IndexFIndexAdd(szPath, szOld, fileOp);
}
