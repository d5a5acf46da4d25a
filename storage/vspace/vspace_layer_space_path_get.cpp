/*
 * Goes from a device path back to the path of the space whose entry holds it, scanning the status
 * file under the lock that DRAVVirtualSpaceLayerOpen takes. The first entry with both a match and
 * a "SPACE" item gives the answer. Lines that do not split or parse are skipped and leave the
 * error code alone, so a search without a hit ends as kErrNoEntry.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/fixed.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerSpacePathGet(const char *szDevPath, char *szSpacePath, int cbSpacePath) {
    using namespace drav::vspace;
    if (szDevPath == nullptr || szSpacePath == nullptr || cbSpacePath <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    FILE *lock = nullptr;
    FILE *fp = DRAVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    int result = -1;
    int code = drav::storage::kErrNoEntry;
    qlibc::file::LineReader reader(fp);
    std::string_view line;
    while (result != 0 && code == drav::storage::kErrNoEntry && reader.Next(&line)) {
        std::string key, entry;
        if (!SplitLine(line, &key, &entry)) continue;
        qlibc::SzHashPtr hash;
        int rc = ParseEntry(entry, &hash);
        if (rc == QLIBC_E_NOMEM) {
            code = rc;
            break;
        }
        if (rc != 0) {
            QLIBC_LOG(LOG_ERR, "failed to parse config entry: [%s] " QLIBC_ERR_STATE_FMT,
                      entry.c_str(), QLIBC_ERR_STATE_ARGS);
            continue;
        }
        const QLIBSZHASH *h = hash.get();
        bool holds = false;
        // Items are compared whatever their name, so the device of any layer leads to the space,
        // and so does the space path itself through "SPACE".
        for (int i = 0; i < h->nSlot && !holds; ++i)
            holds = h->slot[i].key != nullptr && strcmp(h->slot[i].value, szDevPath) == 0;
        if (!holds) continue;
        const char *space = QLIBCSzHashGetValue(h, "SPACE");
        // An entry that cannot name its space does not end the search, since a later line may hold
        // the same device.
        if (space == nullptr) {
            code = drav::storage::kErrNoEntry;
            continue;
        }
        if (!qlibc::CopyWhole(szSpacePath, static_cast<size_t>(cbSpacePath), space)) {
            code = QLIBC_E_BUFFER;
            break;
        }
        result = 0;
    }
    DRAVVirtualSpaceLayerClose(fp, &lock);
    // Raised after the close, which could otherwise replace it.
    if (result != 0) QLIBC_ERR(code);
    return result;
}
