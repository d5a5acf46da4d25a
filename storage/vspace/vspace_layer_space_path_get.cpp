#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    int code = kErrNoEntry;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while (result != 0 && code == kErrNoEntry && (n = getline(&line, &cap, fp)) >= 0) {
        std::string key, entry;
        if (!SplitLine(std::string_view(line, n), &key, &entry)) continue;
        qlibc::SzHashPtr hash(QLIBCSzHashAlloc(512));
        if (hash == nullptr) {
            code = QLIBC_E_NOMEM;
            break;
        }
        QLIBSZHASH *h = hash.release();
        int rc = DRAVVirtualSpaceLayerEntryParse(entry.c_str(), &h, nullptr);
        hash.reset(h);
        if (rc != 0) {
            QLIBC_LOG(LOG_ERR, "failed to parse config entry: [%s] " QLIBC_ERR_STATE_FMT,
                      entry.c_str(), QLIBC_ERR_STATE_ARGS);
            continue;
        }
        bool holds = false;
        for (int i = 0; i < h->nSlot && !holds; ++i)
            holds = h->slot[i].key != nullptr && strcmp(h->slot[i].value, szDevPath) == 0;
        if (!holds) continue;
        const char *space = QLIBCSzHashGetValue(h, "SPACE");
        if (space == nullptr) {
            code = kErrNoEntry;
            continue;
        }
        if (!qlibc::CopyWhole(szSpacePath, static_cast<size_t>(cbSpacePath), space)) {
            code = QLIBC_E_BUFFER;
            break;
        }
        result = 0;
    }
    free(line);
    DRAVVirtualSpaceLayerClose(fp, &lock);
    if (result != 0) QLIBC_ERR(code);
    return result;
}
