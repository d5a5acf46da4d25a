#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

using namespace drav::storage;

namespace {

// The code of a component that did not open as a directory: something in the
// way (a link is never followed nor removed, so it counts as one), told by the
// component's place; anything else failed making it.
int FailedOne(int err, bool blLast) {
    if (err == ENOTDIR || err == ELOOP) {
        const int code = QLIBC_FAIL(blLast ? kErrLastNotDir : kErrNotDir);
        errno = err == ELOOP ? ELOOP : (blLast ? EEXIST : ENOTDIR);
        return code;
    }
    const int code = QLIBC_FAIL(DRAV_E_MKDIR);
    errno = err;
    return code;
}

}  // namespace

// The path is entered one component at a time from "/" (a relative one from
// the working directory) through O_NOFOLLOW descriptors, each missing
// directory made in the one above it and given its mode and owner through its
// own descriptor, so that a link on the way (or swapped in meanwhile) never
// takes a creation, removal or change of owner anywhere else.
int DRAVFSMkdirP(const char *szPath, const char **pszEnd, int fRemoveNonDir, int uid, int gid,
                 int mode) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(*szPath != '\0', "0 != *szPath")) return -1;
    const std::string_view path(szPath);
    qlibc::dirs::Make make{.mode = mode == -1 ? 0777 : static_cast<mode_t>(mode),
                           .replaceFile = fRemoveNonDir != 0,
                           .umasked = mode == -1};
    if (uid != -1 || gid != -1) {
        make.uid = uid == -1 ? geteuid() : static_cast<uid_t>(uid);
        make.gid = gid == -1 ? getegid() : static_cast<gid_t>(gid);
    }
    size_t end = path.size();
    int result = 0;
    qlibc::Fd dir(path[0] == '/' ? qlibc::dirs::OpenPath("/")
                                 : qlibc::dirs::OpenBelow(AT_FDCWD, ""));
    if (!dir.Ok()) {
        if (pszEnd != nullptr) *pszEnd = szPath;
        return FailedOne(errno, false);
    }
    for (std::string_view part : qlibc::Parts(path)) {
        const size_t stop = static_cast<size_t>(part.data() - path.data()) + part.size();
        if (part == ".") continue;
        if (part == "..") {
            end = stop;
            result = QLIBC_FAIL(QLIBC_E_PARAM);
            break;
        }
        qlibc::Fd next = qlibc::dirs::OpenEntry(dir.Get(), std::string(part).c_str(), &make);
        if (!next.Ok()) {
            end = stop;
            result = FailedOne(errno, path.find_first_not_of('/', stop) == std::string_view::npos);
            break;
        }
        dir = std::move(next);
    }
    if (pszEnd != nullptr) *pszEnd = szPath + end;
    return result;
}
