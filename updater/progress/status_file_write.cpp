#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "updater/updater.h"

namespace {

// The displays read the file between our writes; a lock they hold is short.
constexpr int kRetries = 20;
constexpr unsigned long kRetryPauseUs = 337;

}  // namespace

int UPDTStatusFileWrite(const char *szPath, const char *szText, int blRetry) {
    // The file lies in /tmp, which every account can write: never opened
    // through what an account left at its name, which is replaced by a file of
    // root's that the displays can read.
    if (szPath == nullptr) return -1;
    qlibc::Fd fd(qlibc::dirs::OpenRootFile(szPath, O_RDWR | O_CREAT, {.mode = 0644}));
    if (!fd.Ok()) return -1;
    const auto held =
        qlibc::FlockGuard::Tries(fd.Get(), LOCK_EX, blRetry ? kRetries : 0, kRetryPauseUs);
    if (!held.Held()) return -2;
    // Written in place from the start, never truncated: a reader that holds no
    // lock sees a whole line, the trailing blanks covering what is left of a
    // longer earlier one.
    size_t len = strlen(szText);
    return qlibc::PwriteAll(fd.Get(), szText, len, 0) ? 0 : -3;
}
