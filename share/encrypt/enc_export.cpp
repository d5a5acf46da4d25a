#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "share/encrypt/enc_internal.h"

namespace drav::enc {
namespace {

// The open export file copied to standard output behind the download's header.
bool Send(int fd, const char *szName) {
    if (printf("Content-Type:application/octet-stream\n"
               "Content-Disposition:inline; filename=\"%s.key\"\n\n",
               szName) < 0) {
        QLIBC_LOG(LOG_ERR, "after write");
        return QLIBC_FAIL_AS(QLIBC_E_WRITE, false);
    }
    // The header leaves the stream before the file goes to its descriptor.
    const qlibc::CopyEnd end =
        fflush(stdout) != 0 ? qlibc::CopyEnd::kWriteFailed : qlibc::CopyFd(fd, STDOUT_FILENO);
    if (end == qlibc::CopyEnd::kReadFailed) {
        QLIBC_LOG(LOG_ERR, "read failed. errno=%d/%m", errno);
        return QLIBC_FAIL_AS(QLIBC_E_READ, false);
    }
    if (end != qlibc::CopyEnd::kDone) {
        QLIBC_LOG(LOG_ERR, "after write");
        return QLIBC_FAIL_AS(QLIBC_E_WRITE, false);
    }
    return true;
}

}  // namespace

int ExportSend(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->name[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!NameSafe(pArg->name)) return -1;
    const std::string path = ExportPath(pArg->name);
    // Only the regular file that the wrap step made: never a link or a pipe
    // planted at its name.
    qlibc::Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    bool ok = fd.Get() >= 0 && fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        QLIBC_ERR(QLIBC_E_NOENT);
        QLIBC_LOG(LOG_DEBUG, "%s open failed.", path.c_str());
    } else {
        ok = Send(fd.Get(), pArg->name);
    }
    (void)unlink(path.c_str());
    return ok ? 0 : -1;
}

}  // namespace drav::enc
