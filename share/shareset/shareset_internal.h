// What the share set's steps share: the plug-in context of one call, its
// plug-in runs, the name check of the walk before an encryption, and the
// working state of a change.
#pragma once

#include <ftw.h>
#include <sys/stat.h>

#include <string>

#include "core/cxx/log.h"
#include "drav_share.h"

// The plug-ins of one DRAVShareSet call: allocated zeroed, freed at its end.
typedef struct _tag_DRAV_SHARE_SET_PLUGIN_CTX_ {
    QLIBPLUGIN plugin; /* its first word is the initialised flag */
    int result;        /* 0 for the PRE run, the call's result for the POST run */
    DRAVSHARE *pOld;   /* the old share (a change only); owned here */
    DRAVSHARE *pNew;   /* the caller's record */
} DRAV_SHARE_SET_PLUGIN_CTX;

// action QLIBPLUGIN_ACTION_PRE or _POST: QLIBPluginAction's result, or -1.
int ShareSetPluginRun(int action, DRAV_SHARE_SET_PLUGIN_CTX *pCtx);
// Frees the old record and releases the plug-ins: 0 or -1.
int ShareSetPluginExit(DRAV_SHARE_SET_PLUGIN_CTX *pCtx);
// The nftw callback (FTW_ACTIONRETVAL) that refuses a name of more than 142
// bytes with an event and 0xC300.
int ShareEncryptNameCheck(const char *szPath, const struct stat *pStat, int flag, struct FTW *pFtw);

namespace drav::shareset {

inline constexpr const char kInfoConf[] = "/etc/dravinfo.conf";
inline constexpr int kNameMax = 142;  // longest base name an encrypted share can hold

// The move modes of a change.
inline constexpr int kMoveTmp = DRAV_SHARE_MOVE_TO_TMP;
inline constexpr int kMoveDirect = DRAV_SHARE_MOVE_DIRECT;

// The working state of a change (old name O, current record Cur, new record N).
struct Change {
    const char *szOld = nullptr;  // O
    DRAVSHARE *pCur = nullptr;    // Cur, read from the cache under O
    DRAVSHARE *pNew = nullptr;    // N
    DRAV_COPY_OPTION *pOpt = nullptr;
    unsigned curStatus = 0;  // Cur's status as read
    int moveMode = kMoveTmp;
    std::string oldDataPath;
    bool renamed = false;  // the path changes within one volume: renamed at the end
    bool moved = false;    // data was or will be copied
    bool finish = false;   // the copy through "@tmp" is to be completed
    bool decrypting = false;
    bool hasMount = false;
    bool suspended = false;     // Cur was stored with the suspended bit
    bool nfsChanged = false;    // the exports line names N's path
    bool stored = false;        // N is stored under its key
    bool keysGone = false;      // a decryption gave the encrypted copy up (action 8)
    bool keysFollowed = false;  // an encrypted share's lower directory moved along
    bool placed = false;        // the staged copy is at the new path: the data moved
    // What the references step changed, to be put back after a failure.
    bool copyFolder[3] = {};  // by copy type (1 USB, 2 SD)
    std::string ftpRoot;      // the FTP root as it was, when it named O
    bool defShare = false;
    bool serviceLinks = false;
};

// The error state as a failing step left it, recorded again after clean-up.
using qlibc::SavedErr;

// rename(2) of a share directory through the places of both paths (a link on
// either refused with DRAV_E_SHARE_PATH); EROFS 0x8400, else 0x2800.
bool RenameShareDir(const char *szFrom, const char *szTo,
                    std::source_location where = std::source_location::current());
// Encryption action 6 for the share: its lower path, or false after the log line.
bool LowerPathGet(DRAVSHARE *pShare, std::string *pOut,
                  std::source_location where = std::source_location::current());

// The exports line, copy folders, FTP root, default share and service links
// follow the change; a failed copy folder or FTP root gives -1.
int References(Change &c);
// After a failed change: what References changed goes back to Cur.
void UndoReferences(Change &c);
// When the share becomes encrypted: 0 or -1.
int EncryptStart(DRAV_SHARE_DB *pDB, Change &c);
// The keys and lower directory follow the change: 0 or -1.
int EncryptionFollowUp(Change &c);

// The steps of a creation (directory, record, lower directory) and of a change
// (encryption, data, references, record): 0 or -1.
int CreateSteps(DRAV_SHARE_DB *pDB, DRAVSHARE *pNew);
int ChangeSteps(DRAV_SHARE_DB *pDB, Change &c);
// After a change went through but smb.conf was not written: a change that
// left the data in place is taken back (its references and its record); one
// whose data moved keeps its record, which names where the data is, for the
// next write of smb.conf.
void UnwrittenChangeUndo(DRAV_SHARE_DB *pDB, Change &c);

}  // namespace drav::shareset
