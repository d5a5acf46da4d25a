/*
 * Joins the lines of the kdc_ip file with commas into the caller's buffer: two lines "a" and "b"
 * give "a,b". Returns 1 when there was a line, else -1 with the buffer empty.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "service/win/win_internal.h"

int DRAVWinIGetKDCIP(char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    std::string joined;
    bool any = false;
    int rc = qlibc::file::ReadLines(drav::win::kKdcIpFile, [&](std::string_view line) {
        // Each line without its line end, so that no entry carries one.
        line = qlibc::TrimEnd(line, "\r\n");
        if (any) joined += ',';
        joined += line;
        any = true;
        // Once the text fills the buffer, further lines could not fit, so reading stops and
        // CopyCut trims the rest.
        return joined.size() >= static_cast<size_t>(cbBuf) ? qlibc::file::Visit::kStop
                                                           : qlibc::file::Visit::kNext;
    });
    // Only a failed open is logged; an empty file also ends in -1.
    if (rc == QLIBC_E_OPEN) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVWinIGetKDCIP", " open %s failed", drav::win::kKdcIpFile);
        return -1;
    }
    qlibc::CopyCut(szBuf, cbBuf, joined);
    return any ? 1 : -1;
}
