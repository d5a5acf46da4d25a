// Share relocation's steps: the parts of a share path, the staged copy in a
// volume's "@tmp", the destination volume's checks and the moves of each mode.
#pragma once

#include <source_location>
#include <string>

#include "core/cxx/log.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "share/copy/copy_internal.h"
#include "share/share/share_internal.h"

namespace drav::reloc {

inline constexpr size_t kPathRoom = 4096;  // every path of a move, its end included

// The volume part of a share path ("/volume1" of "/volume1/share"; on models
// with USB volumes the first two components): false after logging
// "Bad parameters" and recording 0x0D00.
bool VolumePart(const char *szPath, std::string *pOut,
                std::source_location where = std::source_location::current());
// A plain path at least one component below a volume root (an external
// disk's volume is its first two components): no ".", ".." or empty
// component, so that nothing made anew or removed is ever a volume root or
// outside the volumes. The text alone; links are the walk's to refuse.
bool BelowVolumeRoot(const char *szPath);
// The text after the last '/'.
std::string NamePart(const char *szPath);
// "<holder>/@tmp" and "<holder>/@tmp/<name part of szDst>", the staging
// folder and the staged copy, each shorter than kPathRoom: false with 0x0D00
// recorded.
bool StagedIn(const std::string &holder, const char *szDst, std::string *pDir, std::string *pStaged,
              std::source_location where = std::source_location::current());
// The staging folder and staged copy of a new path in its volume's "@tmp".
bool StagedPaths(const char *szNewPath, std::string *pDir, std::string *pStaged,
                 std::source_location where = std::source_location::current());
// The volume of the path mounted (0x8300) and writable (0x8400), with the log
// lines at the caller's place.
bool VolumeWritable(const char *szPath,
                    std::source_location where = std::source_location::current());
// The file system holding the path flushed to its disk, so that the copy is
// stored before its source is given up.
void SyncFileSystemOf(const char *szPath);
// The caller's copy options (or none) set to copy, never move, with ACLs.
DRAV_COPY_OPTION *CopyWithAcl(DRAV_COPY_OPTION *pOpt);
// The copy of a move: its source and its destination each entered from "/"
// without a link, then copied through descriptors alone
// (drav::copy::CopyDirectoryAt), so that nothing is read from or written to
// where a link on either path leads, planted before or swapped in during the
// copy. kDone; kRefused for a link on either path, the source's own entry
// included (logged, DRAV_E_SHARE_PATH, nothing copied); else kFailed with the
// copy's code, also when the copy went on past an entry it left out or was
// cancelled (the tree is not all there, so no source may go). *pTaken gets
// what the copy took, which alone its source may give up.
drav::share::DirOpen CopyTree(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt,
                              drav::copy::Taken *pTaken,
                              std::source_location where = std::source_location::current());
// The copy of a directory failed: the log line and 0x3B00 at the caller's place.
int CopyFailed(const char *szSrc, const char *szDst,
               std::source_location where = std::source_location::current());
// Removal of whatever directory is at the path before something takes its
// place: false after the log line and DRAV_E_SHARE_NOT_REMOVED.
bool Cleaned(const char *szPath, std::source_location where = std::source_location::current());
// A staged copy given up after a failed step, whose code stays recorded
// over what the removal records (its side files, the file index).
void DropStaged(const std::string &staged);
// The staged copy of a directory: the staging folder dir kept (or made, mode
// 0777), a staged copy left there under the name cleaned away, then szSrc
// copied to staged (CopyTree), what it took into *pTaken. false with the log
// line and code at the caller's place: DRAV_E_MKDIR, DRAV_E_SHARE_NOT_REMOVED,
// a refused link, or DRAV_E_COPY_SHORT for a copy that failed or went short,
// which is removed again and whose own code the log line names.
bool StageCopy(const char *szSrc, const std::string &dir, const std::string &staged,
               DRAV_COPY_OPTION *pOpt, drav::copy::Taken *pTaken,
               std::source_location where = std::source_location::current());
// What a staged copy made by this process took of its source, kept from the
// copy (mode 1) to the move into place (mode 2): Keep stores it, Take hands
// it over (nothing for a staged copy made elsewhere), Forget drops it.
void KeepStaged(const std::string &staged, drav::copy::Taken taken);
drav::copy::Taken TakeStaged(const std::string &staged);
void ForgetStaged(const std::string &staged);
// The source of a copy that is in place at szDst given up: only what the copy
// took, each entry checked to be the one it took and unchanged since. What
// was saved, renamed in or changed in the source meanwhile is copied over to
// szDst (with pOpt, never moving, a newer file over its older copy) and given
// up in turn, for a few rounds. true once the source is gone (or is no
// directory below a volume root, which is never removed); false when
// something stays there, logged, with DRAV_E_SHARE_NOT_REMOVED at the
// caller's place.
bool GiveUpSource(const char *szSrc, const char *szDst, drav::copy::Taken taken,
                  const DRAV_COPY_OPTION *pOpt,
                  std::source_location where = std::source_location::current());
// The two steps of a move through a staged copy, as its log lines name them.
inline constexpr const char *kStageStep = "Copy share's data to @tmp";
inline constexpr const char *kPlaceStep = "move share's data from @tmp";
// A step of a move through a staged copy failed: the line naming the step,
// both paths and the code, at the caller's place.
void StepFailed(const char *szStep, const char *szSrc, const char *szDst,
                std::source_location where = std::source_location::current());

// The modes of DRAVShareMove.
int MoveToTmp(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt);
// *pPlaced (when given): the staged copy was moved onto the new path, so that
// the data is there whatever failed after.
int MoveFromTmp(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt,
                bool *pPlaced = nullptr);
int TmpClean(const char *szNewPath);
int CopyThenPark(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt);

}  // namespace drav::reloc
