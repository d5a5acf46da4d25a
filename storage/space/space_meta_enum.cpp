/*
 * Reads kMetaFile back into SPACE_META records, one for each section that passes the filter. A
 * section's name is its path and is compared before its keys are loaded; the two keys are then
 * checked through Holds. Matches are counted and, if the caller gave a list, appended to it. When
 * stat fails on the file the answer is 0 records, not an error.
 */
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "storage/space/space_internal.h"

namespace {

// A given criterion needs the key present with that value.
bool Holds(const QLIBSZHASH *pHash, const char *szKey, const char *szWanted) {
    // A null criterion was not given, so even a section without the key passes.
    if (szWanted == nullptr) return true;
    const char *v = QLIBCSzHashGetValue(pHash, szKey);
    return v != nullptr && strcmp(v, szWanted) == 0;
}

}  // namespace

int DRAVSpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList) {
    using drav::space::kMetaFile;
    struct stat st;
    if (stat(kMetaFile, &st) != 0) return 0;
    qlibc::SzListPtr sections(QLIBCSzListAlloc(512));
    if (sections == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // The call takes the list by address and may replace it, so the owner lets go first and then
    // takes back whatever comes out.
    QLIBSZLIST *l = sections.release();
    int rc = QLIBCFileEnumSection(kMetaFile, &l);
    sections.reset(l);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum file sections [%s] " QLIBC_ERR_STATE_FMT, kMetaFile,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    int count = 0;
    for (int i = 0; i < l->nItem; ++i) {
        const char *name = QLIBCSzListGet(l, i);
        if (pFilter != nullptr && pFilter->szPath != nullptr && strcmp(pFilter->szPath, name) != 0)
            continue;
        qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
        if (hash == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
        QLIBSZHASH *h = hash.release();
        int pairs = QLIBCFileGetSection(kMetaFile, name, &h);
        hash.reset(h);
        if (pairs <= 0) continue;
        if (pFilter != nullptr && (!Holds(h, "desc", pFilter->szDesc) ||
                                   !Holds(h, "reuse_space_id", pFilter->szReuseSpaceId)))
            continue;
        SPACE_META *meta = DRAVSpaceMetaAlloc();
        if (meta == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to alloc space meta");
            continue;
        }
        qlibc::CopyCut(meta->szPath, name);
        if (const char *v = QLIBCSzHashGetValue(h, "desc")) qlibc::CopyCut(meta->szDesc, v);
        if (const char *v = QLIBCSzHashGetValue(h, "reuse_space_id"))
            qlibc::CopyCut(meta->szReuseSpaceId, v);
        // Counted before it is pushed or freed, so a null ppList turns the call into a plain
        // count.
        ++count;
        if (ppList != nullptr)
            (void)DRAVSpaceMetaPush(ppList, meta);
        else
            DRAVSpaceMetaListFree(meta);
    }
    return count;
}
