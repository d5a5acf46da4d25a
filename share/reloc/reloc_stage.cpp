/*
 * Builds a copy of a directory under a volume's "@tmp" and remembers, by staged path, what that
 * copy took from its source. StageCopy makes the folder, clears the staged name and copies; its
 * caller then hands the record to KeepStaged, and the later move into place collects it with
 * TakeStaged. The records live in this process's memory and are keyed by the exact path string, so
 * both steps must derive that path the same way, through StagedPaths.
 */
#include <map>
#include <string>
#include <utility>

#include "core/qlibc.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace drav::reloc {

bool StagedIn(const std::string &holder, const char *szDst, std::string *pDir, std::string *pStaged,
              std::source_location where) {
    *pDir = holder + "/@tmp";
    *pStaged = *pDir + "/" + NamePart(szDst);
    // The staging folder is a prefix of the staged path, so one check covers both. 4095 characters
    // pass; 4096 would leave no room for the terminator.
    if (pStaged->size() < kPathRoom) return true;
    qlibc::ErrAt(QLIBC_E_PARAM, where);
    return false;
}

bool StagedPaths(const char *szNewPath, std::string *pDir, std::string *pStaged,
                 std::source_location where) {
    std::string volume;
    // With "/volume1" as the volume, "/volume1/photo" gives "/volume1/@tmp" and
    // "/volume1/@tmp/photo".
    return VolumePart(szNewPath, &volume, where) &&
           StagedIn(volume, szNewPath, pDir, pStaged, where);
}

bool Cleaned(const char *szPath, std::source_location where) {
    if (SHAREIRemoveDir(szPath, 0) != -1) return true;
    qlibc::LogAt(where, LOG_ERR, "Failed to clean share at path : %s, draverr=[0x%04X]", szPath,
                 QLIBCErrGet());
    qlibc::ErrAt(DRAV_E_SHARE_NOT_REMOVED, where);
    return false;
}

void DropStaged(const std::string &staged) {
    const qlibc::SavedErr failed;
    ForgetStaged(staged);
    (void)SHAREIRemoveDir(staged.c_str(), 0);
    failed.Restore();
}

namespace {

// By staged path, for this process's moves only.
std::map<std::string, drav::copy::Taken> &StagedTakes() {
    static std::map<std::string, drav::copy::Taken> takes;
    return takes;
}

}  // namespace

void KeepStaged(const std::string &staged, drav::copy::Taken taken) {
    StagedTakes()[staged] = std::move(taken);
}

drav::copy::Taken TakeStaged(const std::string &staged) {
    drav::copy::Taken taken;
    // Taking erases the record, so a second call for the same path returns an empty one.
    if (const auto it = StagedTakes().find(staged); it != StagedTakes().end()) {
        taken = std::move(it->second);
        StagedTakes().erase(it);
    }
    return taken;
}

void ForgetStaged(const std::string &staged) {
    StagedTakes().erase(staged);
}

bool StageCopy(const char *szSrc, const std::string &dir, const std::string &staged,
               DRAV_COPY_OPTION *pOpt, drav::copy::Taken *pTaken, std::source_location where) {
    // Kept, not made anew: this "@tmp" also holds the staged data of other
    // moves and of share deletions.
    if (DRAVShareSetDestFolder(dir.c_str(), 1, 0777) != 0) {
        qlibc::LogAt(where, LOG_ERR, "Failed to mkdir = %s, draverr=[0x%04X]", dir.c_str(),
                     QLIBCErrGet());
        qlibc::ErrAt(DRAV_E_MKDIR, where);
        return false;
    }
    if (!Cleaned(staged.c_str(), where)) return false;
    const drav::share::DirOpen copied = CopyTree(szSrc, staged.c_str(), pOpt, pTaken, where);
    // A refusal copied nothing and has its own code recorded, which CopyFailed would replace with
    // DRAV_E_COPY_SHORT.
    if (copied == drav::share::DirOpen::kRefused) return false;
    if (copied == drav::share::DirOpen::kDone) return true;
    // The copy's code is the one to tell, whatever its clean-up records.
    DropStaged(staged);
    (void)CopyFailed(szSrc, staged.c_str(), where);
    return false;
}

void StepFailed(const char *szStep, const char *szSrc, const char *szDst,
                std::source_location where) {
    qlibc::LogAt(where, LOG_ERR, "Failed to %s: oldpath = %s , newpath = %s, errno=0x%X\n", szStep,
                 szSrc != nullptr ? szSrc : "(null)", szDst != nullptr ? szDst : "(null)",
                 QLIBCErrGet());
}

}  // namespace drav::reloc
