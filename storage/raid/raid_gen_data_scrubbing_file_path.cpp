/*
 * Derives the name of an array's scrubbing marker file from its path: the fields "dev" and "md2"
 * give "/.scrubbing.md2".
 */
#include <cstring>

#include "core/qlibc.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidGenDataScrubbingFilePath(const char *szPath, char *szBuf, unsigned cbBuf) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr fields(QLIBCSzListAlloc(512));
    if (!fields) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (QLIBCStrTok(szPath, "/", qlibc::InOut(fields)) <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string marker = "/.scrubbing";
    for (int i = 0; i < fields->nItem; ++i) {
        const char *field = QLIBCSzListGet(fields.get(), i);
        if (i == 0 && std::string_view(field).starts_with("dev")) continue;
        marker += std::string(".") + field;
    }
    // The terminator needs a byte too: the 15 characters of "/.scrubbing.md2" need a buffer of 16.
    // A smaller one is left unwritten.
    if (szBuf == nullptr || cbBuf <= marker.size()) return -1;
    memcpy(szBuf, marker.c_str(), marker.size() + 1);
    return 0;
}
