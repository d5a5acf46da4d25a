#include <dirent.h>
#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>

#include "disk/eunit/eunit_internal.h"

namespace {

int IsHost(const struct dirent *e) {
    return fnmatch("host*", e->d_name, 0) == 0;
}

}  // namespace

int DRAVEBoxHostInfoEnum(EBOX_HOST_INFO **ppList) {
    using namespace drav::eunit;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    struct dirent **entries = nullptr;
    int n = scandir(kHostDir, &entries, IsHost, alphasort);
    if (n < 0) return -1;
    EBOX_HOST_INFO **tail = ppList;
    while (*tail != nullptr) tail = &(*tail)->next;
    for (int i = 0; i < n; ++i) {
        char name[256];
        qlibc::CopyCut(name, entries[i]->d_name);
        free(entries[i]);
        auto *rec = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
        if (rec == nullptr) {
            QLIBC_ERR(QLIBC_E_NOMEM);
            continue;
        }
        // A host that is no supported chip with disks is no error: skipped.
        if (!EBoxHostInfoInit(name, rec)) {
            DRAVEBoxHostInfoFree(rec);
            continue;
        }
        *tail = rec;
        tail = &rec->next;
    }
    free(entries);
    EBOX_HOST_INFO *units = DRAVEBoxHostInfoMerge(*ppList);
    if (units == nullptr) return 0;
    DRAVEBoxHostInfoFree(*ppList);
    *ppList = units;
    int count = 0;
    for (EBOX_HOST_INFO *u = units; u != nullptr; u = u->next) ++count;
    return count;
}
