#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/share/share_internal.h"
#include "share/sharedb/sharedb_internal.h"

namespace {

using drav::sharedb::kSmbConf;

// "nobody,<list>,nobody", or "nobody,nobody" for an empty list, each entry
// written so that Samba reads it whole. 0 or -1.
int Nobodies(std::string_view list, std::string *pValue) {
    std::string entries;
    if (drav::share::ConfListValue(list, &entries) != 0) return -1;
    *pValue = "nobody," + entries + (entries.empty() ? "" : ",") + "nobody";
    return 0;
}

const char *YesNo(bool yes) {
    return yes ? "yes" : "no";
}

// A reserved section as read: its header, then each stored line.
int ReservedSectionDump(FILE *fp, const void *pValue, int cbValue) {
    if (pValue == nullptr || cbValue <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr list(QLIBCListDBUnpack(pValue, cbValue));
    if (!list) {
        QLIBC_LOG(LOG_ERR, "errno=%d QLIBCListDBUnpack() failed!!", errno);
        return -1;
    }
    if (list->nItem < 1) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    // A line feed would begin a line (a key or a section) of its own; the
    // other control bytes of a line read from smb.conf stay inside it.
    for (int i = 0; i < list->nItem; ++i)
        if (strchr(QLIBCSzListGet(list.get(), i), '\n') != nullptr)
            return QLIBC_FAIL(QLIBC_E_PARAM);
    fprintf(fp, "[%s]\n", QLIBCSzListGet(list.get(), 0));
    for (int i = 1; i < list->nItem; ++i) fprintf(fp, "\t%s\n", QLIBCSzListGet(list.get(), i));
    return 0;
}

// The visibility and encryption keys of a share.
void EncryptionDump(FILE *fp, const DRAVSHARE *s) {
    const unsigned enc = s->status & (DRAV_SHARE_LOCKED | DRAV_SHARE_ENCRYPTED);
    if (enc == (DRAV_SHARE_LOCKED | DRAV_SHARE_ENCRYPTED)) {
        fprintf(fp, "\tbrowseable=no\n\tencryption=%s\n", s->fBrowseable ? "show" : "no");
    } else if (enc == DRAV_SHARE_ENCRYPTED) {
        fprintf(fp, "\tbrowseable=%s\n\tencryption=%s\n", YesNo(s->fBrowseable),
                s->fBrowseable ? "yes" : "hide");
    } else {
        fprintf(fp, "\tbrowseable=%s\n", YesNo(s->fBrowseable));
        return;
    }
    if (s->status & DRAV_SHARE_AUTODECRYPT) fprintf(fp, "\tautodecrypt=yes\n");
    fprintf(fp, "\tlenEncKey=%d\n", s->lenEncKey == 16 ? 16 : 32);
}

// A share's section, every key in its fixed place.
int GeneralSectionDump(FILE *fp, const void *pValue, int cbValue) {
    DRAVSHARE *pShare = nullptr;
    int rc = drav::sharedb::Unpack(pValue, cbValue, &pShare);
    drav::SharePtr share(pShare);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVShareDBUnPack() failed!! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    const DRAVSHARE *s = share.get();
    // A stored record that could add lines to smb.conf is not written.
    if (drav::share::HasControlField(*s, true)) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string users = s->szReadList;
    if (*s->szReadList != '\0' && *s->szWriteList != '\0') users += ',';
    users += s->szWriteList;
    if (RemoveSameUsers(users.data()) < 0) {
        QLIBC_LOG(LOG_ERR, "RemoveSameUsers() failed! draverr=0x%04X, szUserList=[%s]",
                  QLIBCErrGet(), users.c_str());
        return -1;
    }
    users.resize(strlen(users.c_str()));
    std::string noAccess, valid, read, write;
    if (Nobodies(s->szNoAccessList, &noAccess) != 0 || Nobodies(users, &valid) != 0 ||
        Nobodies(s->szReadList, &read) != 0 || Nobodies(s->szWriteList, &write) != 0)
        return -1;
    char guestOk[32], writeable[32];
    if (ShareFTypeSetToConf(s->fType, guestOk, writeable, sizeof(guestOk), sizeof(writeable)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "ShareFTypeSetToConf() failed! draverror=0x%04X, session[%s], fType=%d",
                  QLIBCErrGet(), s->szName, s->fType);
        return -1;
    }
    fprintf(fp, "[%s]\n", s->szName);
    if (s->status & DRAV_SHARE_SUSPENDED)
        fprintf(fp, "\tforbidden=%s\n\tinvalid users=nobody,@%s,nobody\n", noAccess.c_str(),
                "users");
    else
        fprintf(fp, "\tinvalid users=%s\n", noAccess.c_str());
    fprintf(fp, "\tvalid users=%s\n", valid.c_str());
    // Each as Samba reads it back: neither joins the next line to its own.
    fprintf(fp, "\tcomment=%s\n\tpath=%s\n\tguest ok=%s\n",
            drav::share::ConfValueText(s->szComment, true).c_str(),
            drav::share::ConfValueText(s->szPath, false).c_str(), guestOk);
    EncryptionDump(fp, s);
    for (const auto &f : drav::share::kStatusKeys)
        fprintf(fp, "\t%s=%s\n", f.key, YesNo(s->status & f.bit));
    for (const auto &f : drav::share::kFtpKeys)
        fprintf(fp, "\t%s=%s\n", f.key, YesNo(static_cast<unsigned>(s->ftpPrivilege) & f.bit));
    fprintf(fp, "\tread list=%s\n\twrite list=%s\n\twriteable=%s\n", read.c_str(), write.c_str(),
            writeable);
    return 0;
}

// Every record in key order: the reserved sections, then the shares.
int SectionsDump(DRAV_SHARE_DB *pDB, FILE *fp) {
    if (drav::sharedb::Rewind(pDB) != 0) return -1;
    void *pKey = nullptr, *pValue = nullptr;
    int cbKey = 0, cbValue = 0;
    int rc = 0;
    while (rc == 0 && QLIBCBdbCursorGet(pDB->pDb, 0, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        if (pDB->pDb->cursorMode != QLIBBDB_CURSOR_NEXT &&
            QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_NEXT) != 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCBdbCursorSetType() failed, draverr=0x%04X", QLIBCErrGet());
            rc = -1;
            break;
        }
        const char *key = static_cast<const char *>(pKey);
        if (key == nullptr || cbKey <= 0 || key[cbKey - 1] != '\0') {
            QLIBC_LOG(LOG_WARNING, "QLIBCBdbCursorGet() get a NULL key!");
            continue;
        }
        if (key[0] == '#') {
            if (ShareSectionTypeGet(key + 1) != 1) continue;
            if (ReservedSectionDump(fp, pValue, cbValue) != 0) {
                QLIBC_LOG(LOG_ERR, "ReservedSectionDump() failed! key=%s, draverr=0x%04X", key,
                          QLIBCErrGet());
                rc = -1;
            }
        } else if (GeneralSectionDump(fp, pValue, cbValue) != 0) {
            QLIBC_LOG(LOG_ERR, "GeneralSectionDump() failed!! key=%s, draverr=0x%04X", key,
                      QLIBCErrGet());
            rc = -1;
        }
    }
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pValue);
    return rc;
}

// The stamp of smb.conf as written, when the file in place is still the one
// written (st, taken before the rename): else none stays, and the next check
// rebuilds.
void StampWritten(DRAV_SHARE_DB *pDB, const struct stat &st) {
    const qlibc::Fd fd(open(kSmbConf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now;
    if (!fd.Ok() || drav::account::SureStat(fd.Get(), &now) != 1 ||
        !drav::account::SameFile(now, st))
        return;
    if (drav::account::SyncStampSet(pDB->pDb, now, true) != 0 ||
        drav::account::SyncToDisk(pDB->pDb) != 0)
        QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X", QLIBCErrGet());
}

}  // namespace

int DRAVShareDBDump(DRAV_SHARE_DB *pDB) {
    if (pDB == nullptr || pDB->pDb == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    struct stat st;
    qlibc::file::FileOwner owner =
        stat(kSmbConf, &st) == 0 ? qlibc::file::OwnerOf(st) : qlibc::file::NewFileOwner();
    // Written beside smb.conf, synced and renamed over it: a crash leaves the
    // old file or the whole new one.
    qlibc::file::Rewrite rw;
    if (int code = rw.Open(kSmbConf, owner); code != 0) return QLIBC_FAIL(code);
    FILE *fp = rw.Stream();
    if (SectionsDump(pDB, fp) != 0) return -1;
    if (fflush(fp) != 0 || ferror(fp)) {
        QLIBC_LOG(LOG_ERR, "fflush failed!! errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    // The time the new file keeps: nothing is written to it after this.
    if (fstat(fileno(fp), &st) != 0) {
        QLIBC_LOG(LOG_ERR, "stat() [%s] failed, errno=%d/%m", kSmbConf, errno);
        QLIBC_LOG(LOG_ERR, "ShareDbConfSyncTimeSet() failed! draverr=0x%04X", QLIBCErrGet());
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }
    // The cache is on disk, without a stamp that any smb.conf has, before
    // the file is renamed into place: a kill or a failed rename leaves a
    // cache that the next open rebuilds. Its stamp is the new file's once it
    // is in place, since its owner, mode and rename change its change time.
    if (drav::account::SyncStampSet(pDB->pDb, st, false) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X", QLIBCErrGet());
        QLIBC_LOG(LOG_ERR, "ShareDbConfSyncTimeSet() failed! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    if (drav::account::SyncToDisk(pDB->pDb) != 0) return -1;
    if (int code = rw.Commit(); code != 0) return QLIBC_FAIL(code);
    StampWritten(pDB, st);
    return 0;
}
