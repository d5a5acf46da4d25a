#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "share/nfs/nfs_internal.h"

namespace drav::nfs {

int ExportsFileCheck(const char *szFile, qlibc::file::FileOwner *pOwner) {
    qlibc::FilePtr fp(qlibc::file::OpenStream(szFile, "r"));
    if (fp == nullptr) return errno != 0 ? errno : EIO;
    struct stat st;
    if (fstat(fileno(fp.get()), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (pOwner != nullptr) *pOwner = qlibc::file::OwnerOf(st);
    return 0;
}

int ExportReader::Open() {
    End();
    if (NFSExportLibOpen(&set_, &get_, &end_) != 0) {
        set_ = nullptr;
        get_ = nullptr;
        end_ = nullptr;
        return -1;
    }
    return 0;
}

void ExportReader::Set(const char *szFile) {
    if (set_ == nullptr) return;
    file_ = szFile;
    set_(szFile, "r");
    started_ = true;
    failed_ = 0;
}

const ExportEntry *ExportReader::Get() {
    // Without a pass there is nothing to read, which is no empty file.
    if (!started_ && failed_ == 0) failed_ = QLIBC_E_PARAM;
    if (failed_ != 0) return nullptr;
    errno = 0;
    const ExportEntry *e = get_(0, 1);
    int err = errno;
    if (e == nullptr) {
        // No file reads as an empty one.
        if (err == 0 || err == ENOENT) return nullptr;
        QLIBC_LOG(LOG_ERR, "%s cannot be read whole, errno=%s", file_.c_str(), strerror(err));
        failed_ = err == EINVAL ? QLIBC_E_BADTEXT : QLIBC_E_READ;
        return nullptr;
    }
    // An entry is written back as it is read: one without a host or whose path
    // has no end is not taken.
    if (e->hostName == nullptr || memchr(e->path, '\0', sizeof(e->path)) == nullptr) {
        QLIBC_LOG(LOG_ERR, "%s: an entry without a host or path", file_.c_str());
        failed_ = QLIBC_E_BADTEXT;
        return nullptr;
    }
    return e;
}

void ExportReader::End() {
    if (started_) end_();
    started_ = false;
    if (set_ != nullptr) NFSExportLibClose();
    set_ = nullptr;
    get_ = nullptr;
    end_ = nullptr;
    failed_ = 0;
}

}  // namespace drav::nfs
