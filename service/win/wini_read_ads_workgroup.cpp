/*
 * Reads the workgroup name that WINIWorkgroup saved as "Workgroup: NAME". SetKeys relies on it for
 * an ADS join whose work record has no NetBIOS name.
 */
#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/small_file.h"
#include "service/service_errors.h"
#include "service/win/win_internal.h"

int WINIReadADSWorkgroup(char *szOut, int cbOut) {
    constexpr const char kName[] = "WINIReadADSWorkgroup";
    if (szOut == nullptr || cbOut <= 0) return -1;
    std::string line;
    const qlibc::FirstLineIs read = qlibc::FirstLine(drav::win::kWorkgroupFile, &line, 1023);
    if (read == qlibc::FirstLineIs::kNoFile) {
        qlibc::Log(LOG_ERR, "can't open workgroup file (2)\n");
        return QLIBC_FAIL(drav::service::kErrNoWorkgroup);
    }
    // A missing file has returned above with szOut untouched; later failures leave it empty.
    memset(szOut, 0, static_cast<size_t>(cbOut));
    if (read != qlibc::FirstLineIs::kRead) {
        QLIBC_LOG_OP(LOG_ERR, kName, " can't get workgroup information\n");
        return -1;
    }
    // In "Workgroup: CORP" the blank is at 10, so the name starts at 11.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        QLIBC_LOG_OP(LOG_ERR, kName, " get workgroup fail\n");
        return -1;
    }
    const std::string_view name = std::string_view(line).substr(blank + 1);
    qlibc::CopyCut(szOut, cbOut, name);
    // An empty name gets the same error code as a missing file.
    if (szOut[0] == '\0') {
        qlibc::Log(LOG_ERR, "can't get workgroup name from file (1)\n");
        return QLIBC_FAIL(drav::service::kErrNoWorkgroup);
    }
    return 0;
}
