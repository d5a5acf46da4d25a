/*
 * Copies a share's smb.conf section into the map. With a GUID, the settings go under the GUID and
 * the share's own section holds only a redirect to it, the form DRAVShareMapGet follows; without
 * one, they go under the share's name. DRAVShareMapSet reads smb.conf, settles the GUID, looks for
 * settings already in the map, and then adds sections or replaces and renames them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/share/share_internal.h"

namespace {

using drav::sharedb::kShareRightMap;
using drav::sharedb::kSmbConf;

constexpr char kLine[] = "\t%s=%s\n";

qlibc::SzHashPtr NewHash() {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    if (!hash) QLIBC_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", QLIBCErrGet());
    return hash;
}

// The map as an empty regular file of mode 0644 when it is not one already.
int MapEnsure() {
    struct stat st;
    // lstat does not follow a symbolic link, so a link at this path is not taken for the map but
    // is removed and replaced by a real file.
    if (lstat(kShareRightMap, &st) == 0 && S_ISREG(st.st_mode)) return 0;
    (void)unlink(kShareRightMap);
    qlibc::Fd fd(open(kShareRightMap, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // The umask may have cleared bits of the mode given to open, so the mode is set again.
    if (!fd.Ok() || fchmod(fd.Get(), 0644) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create %s, errno=%m", kShareRightMap);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    return 0;
}

int LogAdd(const char *szSection, int rc) {
    QLIBC_LOG(LOG_ERR, "Failed to add section on %s:[%s], ret=%d, draverr=0x%04X", kShareRightMap,
              szSection, rc, QLIBCErrGet());
    return -1;
}

// Also used for a failed removal, with -1 as rc.
int LogSet(const char *szSection, int rc) {
    QLIBC_LOG(LOG_ERR, "Failed to set section on %s:[%s], ret=%d, draverr=0x%04X", kShareRightMap,
              szSection, rc, QLIBCErrGet());
    return -1;
}

// The section replaced (and renamed), or added under its final name when it is
// not there: a redirect that a caller's GUID points at must exist afterwards.
int SetOrAdd(const char *szSection, const char *szNewName, const QLIBSZHASH *pHash) {
    int rc = QLIBCFileSetSection(kShareRightMap, szSection, szNewName, pHash, kLine);
    // Above 0 the section was replaced, below 0 the set failed; only 0, no such section, leads on
    // to the add.
    if (rc > 0) return 0;
    if (rc < 0) return LogSet(szSection, rc);
    const char *name = szNewName != nullptr ? szNewName : szSection;
    rc = QLIBCFileAddSection(kShareRightMap, name, pHash, kLine);
    return rc < 0 ? LogAdd(name, rc) : 0;
}

}  // namespace

int DRAVShareMapSet(const char *szName, const DRAVSHARE *pShare, const char *szGUID) {
    if (szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Non-null only for a rename. The compare minds case, so "data" to "Data" is a rename too.
    const char *newName =
        pShare != nullptr && pShare->szName != nullptr && strcmp(pShare->szName, szName) != 0
            ? pShare->szName
            : nullptr;
    bool indexed = pShare != nullptr && (pShare->status & DRAV_SHARE_MEDIAINDEX) != 0;
    qlibc::SzHashPtr share = NewHash(), current = NewHash(), redirect = NewHash();
    if (!share || !current || !redirect) return -1;

    // smb.conf must already hold the new name: for a rename from "a" to "b", section "b" is read,
    // and its absence is an error.
    const char *section = newName != nullptr ? newName : szName;
    int n = QLIBCFileGetSection(kSmbConf, section, qlibc::InOut(share));
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get %s from %s, ret=%d, errno=0x%04X", section, kSmbConf, n,
                  QLIBCErrGet());
        return n < 0 ? -1 : QLIBC_FAIL(QLIBC_E_NOTFOUND);
    }
    // DRAVShareMapGet takes the record's name from this key, since the section itself may be
    // titled by a GUID.
    if (QLIBCSzHashSetValue(qlibc::InOut(share), "display name", section) < 0) return -1;

    const char *path = QLIBCSzHashGetValue(share.get(), "path");
    bool external = path != nullptr && drav::share::OnExternalDisk(path);
    // A share whose path is on no external disk is left out, and that counts as success, unless
    // its name is known as external. A section without a path goes on.
    if (path != nullptr && !external && BlShareNameIsExternal(szName, nullptr) != 1) return 0;
    if (MapEnsure() != 0) return -1;

    // A share of an external disk keeps the GUID its section points at.
    std::string guid = szGUID != nullptr ? szGUID : "";
    // A GUID from the caller comes first; even an empty one skips this lookup and puts the
    // settings under the name.
    if (szGUID == nullptr && external) {
        qlibc::SzHashPtr own = NewHash();
        if (!own) return -1;
        // The map is not renamed yet, so the share's section is still looked for under the old
        // name.
        if (QLIBCFileGetSection(kShareRightMap, szName, qlibc::InOut(own)) > 0) {
            const char *value = QLIBCSzHashGetValue(own.get(), "guid");
            if (value != nullptr) guid = value;
        }
    }
    bool withGUID = !guid.empty();
    if (withGUID && QLIBCSzHashSetValue(qlibc::InOut(redirect), "guid", guid.c_str()) < 0)
        return -1;
    const char *look = withGUID ? guid.c_str() : szName;
    n = QLIBCFileGetSection(kShareRightMap, look, qlibc::InOut(current));
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get section[%s] from %s, draverr=0x%04X", look,
                  kShareRightMap, QLIBCErrGet());
        return -1;
    }

    // No settings are stored yet. With GUID "g" and share "a", they are added as [g], and [a] is
    // made anew with only guid=g; without a GUID they are added as [a].
    if (n == 0) {
        const char *under = withGUID ? guid.c_str() : section;
        int rc = QLIBCFileAddSection(kShareRightMap, under, share.get(), kLine);
        if (rc < 0) return LogAdd(under, rc);
        if (withGUID && guid != section) {
            if (QLIBCFileRemoveSection(kShareRightMap, section) < 0) return LogSet(section, -1);
            rc = QLIBCFileAddSection(kShareRightMap, section, redirect.get(), kLine);
            if (rc < 0) return LogAdd(section, rc);
        }
        return 0;
    }

    // Once the map says a share is indexed, it keeps saying so.
    const char *was = QLIBCSzHashGetValue(current.get(), "indexed");
    if (indexed || (was != nullptr && strcmp(was, "yes") == 0)) {
        if (QLIBCSzHashSetValue(qlibc::InOut(share), "indexed", "yes") < 0) return -1;
    }
    // The old section is about to take this name, so one that already bears it goes first.
    if (newName != nullptr && QLIBCFileRemoveSection(kShareRightMap, newName) < 0)
        return LogSet(newName, -1);
    if (withGUID && guid != szName) {
        int rc = QLIBCFileSetSection(kShareRightMap, guid.c_str(), nullptr, share.get(), kLine);
        // The lookup above found this section, so 0 is a failure here, unlike in SetOrAdd.
        if (rc <= 0) return LogSet(guid.c_str(), rc);
        return SetOrAdd(szName, newName, redirect.get());
    }
    // Reached without a GUID, or with one equal to szName, where a redirect would point at itself:
    // the settings stay in the share's own section.
    int rc = QLIBCFileSetSection(kShareRightMap, szName, newName, share.get(), kLine);
    return rc > 0 ? 0 : LogSet(szName, rc);
}
