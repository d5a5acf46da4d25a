/*
 * Writes the entry of one space into the status file as a line key="items", or takes the line out
 * when no layer is left. The entry is checked and turned into text before the exclusive lock is
 * taken, and the file is archived after the lock is released. A failed archive returns -1 although
 * the status file has already been changed.
 */
#include <sys/stat.h>

#include <cstring>

#include "storage/vspace/vspace_internal.h"

namespace {

// Texts that would end the line, its quotes or an item early.
bool Writable(const char *sz, const char *szStops) {
    return strpbrk(sz, szStops) == nullptr;
}

// The two stop lists differ: "=" ends a key and a comma ends a value. Key a=b and value x,y are
// refused, while value a=b passes. An empty key is refused too.
bool WritableEntry(const char *szKey, const QLIBSZHASH *pHash) {
    if (szKey[0] == '\0' || !Writable(szKey, "=\"\r\n")) return false;
    for (int i = 0; i < pHash->nSlot; ++i) {
        const QLIBSZHASHSLOT &s = pHash->slot[i];
        if (s.key != nullptr && !Writable(s.value, ",\"\r\n")) return false;
    }
    return true;
}

}  // namespace

int DRAVVirtualSpaceLayerSet(const char *szKey, const QLIBSZHASH *pHash) {
    using namespace drav::vspace;
    if (szKey == nullptr || pHash == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // An empty hash is no order to remove the line: nothing is written and the call succeeds.
    if (pHash->nItem == 0) return 0;
    if (!WritableEntry(szKey, pHash)) {
        QLIBC_LOG(LOG_ERR, "bad entry for key (%s)", szKey);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    qlibc::MallocPtr<char> entry(DRAVVirtualSpaceLayerEntryToStr(pHash));
    if (entry == nullptr) return -1;
    FILE *lock = nullptr;
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock) != 0) return -1;
    // Just "SPACE" and "REFERENCE" describe a space without layers, the state
    // DRAVVirtualSpaceLayerInit makes. With a third item the line is written.
    const bool noLayer = pHash->nItem == 2 && QLIBCSzHashGetValue(pHash, "SPACE") != nullptr &&
                         QLIBCSzHashGetValue(pHash, "REFERENCE") != nullptr;
    bool ok = true;
    if (noLayer) {
        ok = RemoveEntry(szKey);
    } else if (QLIBCFileSetKeyValue(kStatusFile, szKey, entry.get(), "%s=\"%s\"\n") < 0) {
        QLIBC_LOG(LOG_ERR, "failed to set key value (%s/%s) into %s. " QLIBC_ERR_STATE_FMT, szKey,
                  entry.get(), kStatusFile, QLIBC_ERR_STATE_ARGS);
        ok = false;
    }
    DRAVVirtualSpaceLayerUnlock(&lock);
    if (!ok) return -1;
    if (DRAVVirtualSpaceLayerConfArchive() != 0) {
        QLIBC_LOG(LOG_ERR, "failed to archive layer file for space[%s]. " QLIBC_ERR_STATE_FMT,
                  szKey, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
