#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/names.h"

int QLIBCProcModuleIsLoad(const char *szModule) {
    if (!QLIBC_CHECK_ARG(nullptr != szModule, "((void *)0) != szModule") ||
        !QLIBC_CHECK_ARG('\0' != szModule[0], "'\\0' != szModule[0]"))
        return -1;
    // A module name is one entry of "/sys/module": a name that would lead
    // elsewhere is refused.
    if (!QLIBC_CHECK_ARG(qlibc::names::IsComponent(szModule),
                         "module name without '/', \".\" or \"..\""))
        return -1;
    std::string path = std::string("/sys/module/") + szModule;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }
    if (!S_ISDIR(st.st_mode)) return QLIBC_FAIL(QLIBC_E_NOTDIR);
    return 1;
}
