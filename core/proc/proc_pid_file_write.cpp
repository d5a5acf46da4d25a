#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"

int QLIBCProcPidFileWrite(const char *szPath) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath")) return -1;
    // Pid files lie in /tmp and /var/run: never written through a link or a
    // file that an account left at the name, which is replaced by root's own.
    qlibc::Fd fd(qlibc::dirs::OpenRootFile(szPath, O_WRONLY | O_CREAT | O_TRUNC, {.mode = 0644}));
    if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    // A pid file that did not reach the disk whole is a failure, not a success.
    const std::string text = std::to_string(static_cast<unsigned>(getpid())) + "\n";
    bool written = qlibc::WriteAll(fd.Get(), text.data(), text.size());
    if (close(fd.Release()) != 0) written = false;
    if (!written) return QLIBC_FAIL(QLIBC_E_WRITE);
    return 0;
}
