/*
 * Reads back the PDC address that the NT4 join had net write to a file.
 */
#include <cstdio>
#include <cstring>

#include <string>

#include "core/cxx/small_file.h"
#include "service/service_errors.h"
#include "service/win/win_internal.h"

int DRAVWinPDCIPGet(char *szBuf) {
    if (szBuf == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string line;
    const qlibc::FirstLineIs read = qlibc::FirstLine(drav::win::kPdcIpFile, &line, 255);
    if (read == qlibc::FirstLineIs::kNoFile) return QLIBC_FAIL(QLIBC_E_OPEN);
    if (read != qlibc::FirstLineIs::kRead) return QLIBC_FAIL(QLIBC_E_READ);
    size_t n = strcspn(line.c_str(), ":\r");
    if (n > 15) return QLIBC_FAIL(drav::service::kErrPdcAddress);
    memcpy(szBuf, line.data(), n);
    szBuf[n] = '\0';
    return 1;
}
