#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "core/cxx/pause.h"
#include "updater/updater.h"

namespace {

// The displays read the file between our writes; a lock they hold is short.
constexpr int kRetries = 20;
constexpr unsigned long kRetryPauseUs = 337;

}  // namespace

int UPDTStatusFileWrite(const char *szPath, const char *szText, int blRetry) {
    int fd = open(szPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = open(szPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;

    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool locked = false;
        if (blRetry) {
            for (int i = 0; i < kRetries && !locked; ++i) {
                locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
                if (!locked) qlibc::PauseUs(kRetryPauseUs);
            }
        }
        if (!locked) {
            close(fd);
            return -2;
        }
    }
    // Written in place from the start, never truncated: a reader that holds no
    // lock sees a whole line, the trailing blanks covering what is left of a
    // longer earlier one.
    size_t len = strlen(szText);
    ssize_t n = pwrite(fd, szText, len, 0);
    int result = (n == static_cast<ssize_t>(len)) ? 0 : -3;
    (void)flock(fd, LOCK_UN);
    close(fd);
    return result;
}
