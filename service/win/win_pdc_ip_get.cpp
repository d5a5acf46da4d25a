#include <cstdio>
#include <cstring>

#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int DRAVWinPDCIPGet(char *szBuf) {
    if (szBuf == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::FilePtr fp(fopen(drav::win::kPdcIpFile, "re"));
    if (!fp) return QLIBC_FAIL(QLIBC_E_OPEN);
    char line[256];
    if (fgets(line, sizeof(line), fp.get()) == nullptr) return QLIBC_FAIL(QLIBC_E_READ);
    size_t n = strcspn(line, ":\r\n");
    if (n > 15) return QLIBC_FAIL(0x1100);
    memcpy(szBuf, line, n);
    szBuf[n] = '\0';
    return 1;
}
