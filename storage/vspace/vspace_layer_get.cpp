/*
 * Looks up the layer entry of one space in a status file, by the key of its line or by its "SPACE"
 * item, and hands it back parsed. The file is read under the shared layer lock, so readers may run
 * side by side while a writer keeps them out. The text is copied out first and parsed only after
 * the lock is dropped. A key, when given, wins over the path.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/file.h"
#include "storage/vspace/vspace_internal.h"

namespace {

// The key and entry of the first line whose "SPACE" item is the path.
bool FindBySpacePath(const char *szFile, const char *szPath, std::string *pKey,
                     std::string *pEntry) {
    bool found = false;
    (void)qlibc::file::ReadLines(szFile, [&](std::string_view line) {
        std::string key, entry;
        qlibc::SzHashPtr hash;
        // A line that does not split or parse is passed over, so one bad line does not hide a good
        // one further down.
        if (!drav::vspace::SplitLine(line, &key, &entry) ||
            drav::vspace::ParseEntry(entry, &hash) != 0)
            return qlibc::file::Visit::kNext;
        const char *space = QLIBCSzHashGetValue(hash.get(), "SPACE");
        if (space == nullptr || strcmp(space, szPath) != 0) return qlibc::file::Visit::kNext;
        *pKey = key;
        *pEntry = entry;
        found = true;
        return qlibc::file::Visit::kStop;
    });
    return found;
}

}  // namespace

int DRAVVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEY *pKey, QLIBSZHASH **ppHash,
                             VSPACE_LAYER_ENTRY **ppList) {
    if (szFile == nullptr || pKey == nullptr ||
        (pKey->szKey == nullptr && pKey->szSpacePath == nullptr)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    struct stat st;
    // A file that cannot be examined counts as a missing entry, which DRAVVirtualSpaceLayerNumGet
    // takes as a space without layers.
    if (stat(szFile, &st) != 0) return QLIBC_FAIL(QLIBC_E_NOTFOUND);
    FILE *lock = nullptr;
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_SHARED, &lock) != 0)
        return QLIBC_FAIL(QLIBC_E_LOCK);
    std::string uuid, entry;
    bool found;
    if (pKey->szKey != nullptr) {
        std::vector<char> value(8192);
        int rc = QLIBCFileGetKeyValue(szFile, pKey->szKey, value.data(),
                                      static_cast<int>(value.size()), 0);
        found = rc > 0;
        if (found) {
            entry = value.data();
        } else if (rc < 0 && QLIBCErrGet() != QLIBC_E_OPEN) {
            QLIBC_LOG(LOG_ERR, "failed to get key (%s) from %s. " QLIBC_ERR_STATE_FMT, pKey->szKey,
                      szFile, QLIBC_ERR_STATE_ARGS);
        }
    } else {
        found = FindBySpacePath(szFile, pKey->szSpacePath, &uuid, &entry);
    }
    DRAVVirtualSpaceLayerUnlock(&lock);
    if (!found) return QLIBC_FAIL(QLIBC_E_NOTFOUND);
    if (DRAVVirtualSpaceLayerEntryParse(entry.c_str(), ppHash, ppList) != 0) return -1;
    // Only the path search fills uuid. A lookup by key stores an empty "UUID", which
    // DRAVVirtualSpaceCommonInputGet replaces with the key it asked for.
    if (ppHash != nullptr && QLIBCSzHashSetValue(ppHash, "UUID", uuid.c_str()) < 0) return -1;
    return 0;
}
