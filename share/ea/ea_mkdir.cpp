#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/paths.h"
#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "drav_storage.h"
#include "share/ea/ea_internal.h"
#include "storage/storage_internal.h"

namespace {

constexpr const char kAclTool[] = "/usr/drav/bin/dravacltool";

// One level, in the directory open as parent, never through a link: a link
// where the directory should be is a planted one, removed and the directory
// made in its place. *pDir holds the directory for a level below (nothing for
// a file of its name, which stays as mkdir(2) leaves it); only a directory
// made here gets its mode, ACL and Finder flag.
int EAMkdirOne(int parent, const std::string &name, const std::string &path, qlibc::Fd *pDir) {
    using qlibc::dirs::Kind;
    const Kind kind = qlibc::dirs::KindAt(parent, name.c_str());
    if (kind == Kind::kOther) return 0;
    if (kind == Kind::kLink && unlinkat(parent, name.c_str(), 0) != 0)
        return QLIBC_FAIL(DRAV_E_MKDIR);
    const qlibc::dirs::Make make{.mode = 0777, .umasked = true};
    bool made = false;
    *pDir = qlibc::dirs::OpenEntry(parent, name.c_str(), &make, &made);
    if (!pDir->Ok()) return QLIBC_FAIL(DRAV_E_MKDIR);
    if (!made) return 0;
    if (fchmod(pDir->Get(), 0777) != 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    // The tool is given the directory made here as its descriptor, never its
    // path, which a share user can lead elsewhere meanwhile. Its exit status
    // is not looked at: the directory stands either way.
    qlibc::proc::ChildPlan plan;
    plan.keepFds = {pDir->Get()};
    int status = 0;
    if (!qlibc::proc::Run({kAclTool, "-set-eadir-acl", qlibc::proc::FdPath(pDir->Get())}, plan,
                          &status))
        return QLIBC_FAIL(QLIBC_E_CHILD);
    if (drav::storage::FsTypeOfOpen(pDir->Get(), path.c_str()) == drav::ea::kHfsPlus) {
        // The Finder information of an invisible folder: the flag 0x4000 at 8.
        unsigned char info[32] = {};
        info[8] = 0x40;
        if (qlibc::platform::Xattr().set(pDir->Get(), drav::ea::kFinderInfoName, info, sizeof(info),
                                         0) != 0)
            return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    return 0;
}

}  // namespace

int drav::ea::MakeEADir(bool withParent, const char *szEADirPath, qlibc::Fd *pDir, bool fresh) {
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
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const qlibc::PathCut cut = qlibc::CutLast(path);
    if (withParent && cut.parent.empty()) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The levels to make, the deepest last: the EA directory and, with its
    // parent, the one above ("/" itself is never made).
    std::vector<std::string> levels{path};
    if (withParent && cut.parent != "/") levels.insert(levels.begin(), std::string(cut.parent));
    // The place of the first level, entered from "/" (or, for a relative path,
    // from the working directory) without following a link: the EA
    // directories are made as root with mode 0777, so a link on the way,
    // planted or swapped in, must not take them anywhere else.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::PlaceOf(levels.front(), &place)) return QLIBC_FAIL(DRAV_E_MKDIR);
    qlibc::Fd &dir = place.dir;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string &level = levels[i];
        const std::string name = i == 0 ? place.name : std::string(qlibc::CutLast(level).name);
        // Emptied through the walk's descriptors: a link inside is removed,
        // never entered.
        if (fresh && i + 1 == levels.size() &&
            qlibc::dirs::KindAt(dir.Get(), name.c_str()) == qlibc::dirs::Kind::kDir &&
            !qlibc::dirs::RemoveTree(dir.Get(), name.c_str()))
            return QLIBC_FAIL(DRAV_E_MKDIR);
        qlibc::Fd next;
        const int r = EAMkdirOne(dir.Get(), name, level, &next);
        if (r != 0) return r;
        // A file in the parent's place holds no EA directory.
        if (!next.Ok() && (i + 1 < levels.size() || pDir != nullptr))
            return QLIBC_FAIL(DRAV_E_MKDIR);
        dir.Reset(next.Release());
    }
    if (pDir != nullptr) pDir->Reset(dir.Release());
    return 0;
}

int DRAVEAMkdir(int fWithParent, const char *szEADirPath) {
    return drav::ea::MakeEADir(fWithParent != 0, szEADirPath, nullptr);
}
