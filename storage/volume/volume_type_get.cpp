#include <cctype>
#include <cstdlib>
#include <string_view>

#include "storage/storage_internal.h"

namespace {

// Whether the path begins with the root, with *pRest set after it when it does.
bool Below(const char *szPath, std::string_view root, const char **pRest) {
    if (!std::string_view(szPath).starts_with(root)) return false;
    *pRest = szPath + root.size();
    return true;
}

// The decimal value of the leading digits, capped so that it stays an int.
int Digits(const char *sz, const char **pEnd) {
    long long v = 0;
    for (; isdigit(static_cast<unsigned char>(*sz)); ++sz)
        if (v < 0x7FFFFFFF) v = v * 10 + (*sz - '0');
    *pEnd = sz;
    return static_cast<int>(v < 0x7FFFFFFF ? v : 0x7FFFFFFF);
}

}  // namespace

int DRAVVolumeTypeGet(const char *szPath, DRAV_VOLUME_ID *pOut) {
    if (szPath == nullptr || pOut == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *rest, *end;
    int kind;
    if (Below(szPath, "/volumeX", &rest)) {
        kind = DRAV_VOLUME_INTERNAL_X;
    } else if (Below(szPath, "/volumeUSB", &rest) || Below(szPath, "/volumeSATA", &rest)) {
        // External roots take the number as atoi would: no check of what follows.
        pOut->number = Digits(rest, &end);
        pOut->kind = szPath[7] == 'U' ? DRAV_VOLUME_USB : DRAV_VOLUME_ESATA;
        return 1;
    } else if (Below(szPath, "/volume", &rest)) {
        kind = DRAV_VOLUME_INTERNAL;
    } else {
        QLIBC_LOG(LOG_DEBUG, "NOT supported volume path: %s", szPath);
        return 0;
    }
    int number = Digits(rest, &end);
    if (*end != '\0' && *end != '/') {
        QLIBC_LOG(LOG_DEBUG, "NOT supported volume path: %s", szPath);
        return 0;
    }
    pOut->number = number;
    pOut->kind = kind;
    return 1;
}
