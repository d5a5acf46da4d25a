#include <cstdio>

#include "storage/space/space_internal.h"

int DRAVSpaceMetaDump2File(const SPACE_META *pList) {
    using drav::space::kMetaFile;
    // Replaced whole in place: the caller holds the named lock of the spaces.
    FILE *fp = fopen(kMetaFile, "we");
    bool ok = fp != nullptr;
    for (const SPACE_META *m = pList; ok && m != nullptr; m = m->pNext)
        ok = fprintf(fp, "[%s]\n\t %s=\"%s\"\n\t %s=\"%s\"\n", m->szPath, "desc", m->szDesc,
                     "reuse_space_id", m->szReuseSpaceId) > 0;
    if (fp != nullptr && fclose(fp) != 0) ok = false;
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "failed to write space meta file [%s], errno=%m", kMetaFile);
        return -1;
    }
    return 0;
}
