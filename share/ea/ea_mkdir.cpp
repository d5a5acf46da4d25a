#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "drav_storage.h"
#include "share/ea/ea_ops_internal.h"

namespace {

constexpr const char kAclTool[] = "/usr/drav/bin/dravacltool";

// One level. A link where the directory should be is a planted one: it is
// removed and the directory made, so that nothing is ever made through it.
int EAMkdirOne(const char *szDir) {
    if (mkdir(szDir, 0777) != 0) {
        if (errno != EEXIST) return QLIBC_FAIL(DRAV_E_MKDIR);
        if (!drav::ea::IsLink(szDir)) return 0;
        if (unlink(szDir) != 0 || mkdir(szDir, 0777) != 0) return QLIBC_FAIL(DRAV_E_MKDIR);
    }
    if (chmod(szDir, 0777) != 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    char *const argv[] = {const_cast<char *>(kAclTool), const_cast<char *>("-set-eadir-acl"),
                          const_cast<char *>(szDir), nullptr};
    if (QLIBCExecv(kAclTool, argv, 1) < 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    if (DRAVGetFSType(szDir, 0) == drav::ea::kHfsPlus) {
        // The Finder information of an invisible folder: the flag 0x4000 at 8.
        unsigned char info[32] = {};
        info[8] = 0x40;
        if (DRAVEAXattrSet(szDir, drav::ea::kFinderInfoName, info, sizeof(info), 0) != 0)
            return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    return 0;
}

}  // namespace

int DRAVEAMkdir(int fWithParent, const char *szEADirPath) {
    if (!QLIBC_CHECK_ARG(szEADirPath != nullptr, "((void *)0) != szEADirPath")) return -1;
    std::string path;
    try {
        path = szEADirPath;
    } catch (const std::bad_alloc &) {
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    }
    // Not logged: the code says it.
    qlibc::RootEuid root(true, [](qlibc::EuidStep, uid_t, int) {});
    if (!root.Root()) return QLIBC_FAIL(DRAV_E_MKDIR);
    int result = 0;
    if (fWithParent) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            result = QLIBC_FAIL(QLIBC_E_PARAM);
        else if (slash > 0)
            result = EAMkdirOne(path.substr(0, slash).c_str());
    }
    if (result == 0) result = EAMkdirOne(path.c_str());
    return result;
}
