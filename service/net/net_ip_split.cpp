#include <climits>
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "service/net/net_internal.h"

namespace {

// One number as strtol reads it with base 0, kept where *pEnd points after it;
// false when no digit was read. A value beyond an int is kept as INT_MAX (or
// INT_MIN), which no range test passes, rather than cut to another number.
bool Number(const char *p, char **pEnd, int *pValue) {
    long v = strtol(p, pEnd, 0);
    if (*pEnd == p) return false;
    *pValue = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

}  // namespace

int DRAVNetIPSplit(const char *szIP, int *pParts) {
    if (szIP == nullptr || pParts == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    char buf[32];
    qlibc::CopyCut(buf, szIP);
    const char *p = buf;
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        if (!Number(p, &end, &pParts[i]) || *end != '.' || end[1] == '.')
            return QLIBC_FAIL_AS(drav::service::kErrAddress, i);
        p = end + 1;
    }
    if (*p == '\0') return 3;
    char *end = nullptr;
    if (!Number(p, &end, &pParts[3]) || *end != '\0')
        return QLIBC_FAIL_AS(drav::service::kErrAddress, 3);
    return 4;
}
