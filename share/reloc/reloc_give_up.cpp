// The source of a move given up once its copy is in place: only what the copy
// took. A local account or a service of the appliance may save into a share
// while it moves (only Samba is kept off it), and another account may rename
// a folder of its own into it: what the copy never saw, or saw before it
// changed, is carried over by another copy and never removed unseen.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/qlibc.h"
#include "share/copy/copy_internal.h"
#include "share/reloc/reloc_internal.h"

namespace drav::reloc {

namespace {

// The copy that took the tree, and two more for what was saved meanwhile: a
// source still written to after that stays, for its writer to finish.
constexpr int kRounds = 3;

// Where the open directory is now, for a log line.
std::string NowAt(int dir) {
    char path[kPathRoom];
    const ssize_t n = readlink(qlibc::proc::FdPath(dir).c_str(), path, sizeof(path));
    return n > 0 && static_cast<size_t>(n) < sizeof(path)
               ? std::string(path, static_cast<size_t>(n))
               : "?";
}

// Whatever of the directory szPath the copy took, gone; its side files with
// each folder that goes. False when something stays (last: logged as kept).
bool RemoveTaken(const char *szPath, drav::copy::Taken &taken, bool last) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenParent(szPath, &place) ||
        qlibc::dirs::KindAt(place.dir.Get(), place.name.c_str()) != qlibc::dirs::Kind::kDir)
        return true;
    const auto judge = [&](const qlibc::dirs::Met &m, const struct stat &st) {
        using qlibc::dirs::Verdict;
        if (m.depth > 0 && drav::copy::SideEntry(m.name)) return Verdict::kWithDir;
        if (taken.Has(st)) return Verdict::kRemove;
        const std::string dir = NowAt(m.dir);
        if (last)
            QLIBC_LOG(LOG_ERR, "%s/%s was saved or changed during its copy: it stays", dir.c_str(),
                      m.name);
        else
            QLIBC_LOG(LOG_NOTICE, "%s/%s was saved or changed during its copy: copied again",
                      dir.c_str(), m.name);
        return Verdict::kKeep;
    };
    if (qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str(), judge)) {
        (void)DRAVEARemove(szPath, -1, nullptr);
        return true;
    }
    if (errno != ENOTEMPTY) QLIBC_LOG(LOG_ERR, "Failed to remove %s, errno=%d/%m", szPath, errno);
    return false;
}

}  // namespace

bool GiveUpSource(const char *szSrc, const char *szDst, drav::copy::Taken taken,
                  const DRAV_COPY_OPTION *pOpt, std::source_location where) {
    // Never a volume root or a path outside the volumes, as SHAREIRemoveDir.
    if (!BelowVolumeRoot(szSrc)) return true;
    for (int round = 1;; ++round) {
        if (RemoveTaken(szSrc, taken, round == kRounds)) return true;
        if (round == kRounds) break;
        DRAV_COPY_OPTION again = pOpt != nullptr ? *pOpt : DRAV_COPY_OPTION{};
        again.move = 0;
        again.overwrite = 1;
        taken = {};
        if (CopyTree(szSrc, szDst, &again, &taken, where) != drav::share::DirOpen::kDone) break;
        SyncFileSystemOf(szDst);
    }
    qlibc::LogAt(where, LOG_ERR, "What stays at %s was not copied to %s: it is kept", szSrc, szDst);
    qlibc::ErrAt(DRAV_E_SHARE_NOT_REMOVED, where);
    return false;
}

}  // namespace drav::reloc
