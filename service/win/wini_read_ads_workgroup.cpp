#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

int WINIReadADSWorkgroup(char *szOut, int cbOut) {
    constexpr const char kName[] = "WINIReadADSWorkgroup";
    if (szOut == nullptr || cbOut <= 0) return -1;
    qlibc::FilePtr fp(fopen(drav::win::kWorkgroupFile, "re"));
    if (!fp) {
        qlibc::Log(LOG_ERR, "can't open workgroup file (2)\n");
        return QLIBC_FAIL(QLIBC_E_UNICODE);
    }
    memset(szOut, 0, static_cast<size_t>(cbOut));
    char line[1024];
    if (fgets(line, sizeof(line), fp.get()) == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kName, " can't get workgroup information\n");
        return -1;
    }
    char *blank = strchr(line, ' ');
    if (blank == nullptr || blank[1] == '\0') {
        QLIBC_LOG_OP(LOG_ERR, kName, " get workgroup fail\n");
        return -1;
    }
    std::string_view name(blank + 1);
    name.remove_suffix(1);  // the line end
    qlibc::CopyCut(szOut, cbOut, name);
    if (szOut[0] == '\0') {
        qlibc::Log(LOG_ERR, "can't get workgroup name from file (1)\n");
        return QLIBC_FAIL(QLIBC_E_UNICODE);
    }
    return 0;
}
