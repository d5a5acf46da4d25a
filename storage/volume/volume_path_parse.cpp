/*
 * Cuts a path to the root of its volume and tells the volume's kind, by trying the known path
 * forms in turn. The root is printed anew from the parsed numbers, not copied, so "/volume01/x"
 * gives "/volume1". A path of no known form returns -1 without a recorded error.
 */
#include <cstdio>
#include <string_view>

#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

namespace {

// "<prefix>N/" followed by a second component that is exactly the word.
bool ShareRoot(const char *szPath, const char *szFormat, const char *szWord, int *pN) {
    // sscanf does not count %n, so 1 is also returned when the '/' after the number is missing;
    // consumed still being 0 tells that case apart.
    int consumed = 0;
    if (sscanf(szPath, szFormat, pN, &consumed) != 1 || consumed == 0) return false;
    // The second component is exactly the word.
    return qlibc::PathIsAtOrBelow(szPath + consumed, szWord, strlen(szWord));
}

}  // namespace

int DRAVVolumePathParse(const char *szPath, DRAV_VOLUME_PATH *pOut) {
    if (szPath == nullptr || pOut == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char *root = pOut->szVolPath;
    const size_t cb = sizeof(pOut->szVolPath);
    int n, m, a, b;
    // The snapshot form must come before the plain one, which would also match "/volume1.snap_2"
    // and cut it to "/volume1". Likewise the numbered share forms precede the bare share word.
    if (sscanf(szPath, "/volume%d.snap_%d", &n, &m) == 2) {
        snprintf(root, cb, "/volume%d.snap_%d", n, m);
        pOut->kind = DRAV_VOLUME_INTERNAL;
    } else if (sscanf(szPath, "/volume%d", &n) == 1) {
        snprintf(root, cb, "/volume%d", n);
        pOut->kind = DRAV_VOLUME_INTERNAL;
    } else if (sscanf(szPath, "/volumeX%d", &n) == 1) {
        snprintf(root, cb, "/volumeX%d", n);
        pOut->kind = DRAV_VOLUME_INTERNAL_X;
    } else if (sscanf(szPath, "/volumeUSB%d/usbshare%d-%d", &n, &a, &b) == 3) {
        snprintf(root, cb, "/volumeUSB%d/usbshare%d-%d", n, a, b);
        pOut->kind = DRAV_VOLUME_USB;
    } else if (ShareRoot(szPath, "/volumeUSB%d/%n", "usbshare", &n)) {
        snprintf(root, cb, "/volumeUSB%d/usbshare", n);
        pOut->kind = DRAV_VOLUME_USB;
    } else if (sscanf(szPath, "/volumeSATA%d/satashare%d-%d", &n, &a, &b) == 3) {
        snprintf(root, cb, "/volumeSATA%d/satashare%d-%d", n, a, b);
        pOut->kind = DRAV_VOLUME_ESATA;
    } else if (ShareRoot(szPath, "/volumeSATA%d/%n", "satashare", &n)) {
        snprintf(root, cb, "/volumeSATA%d/satashare", n);
        pOut->kind = DRAV_VOLUME_ESATA;
    } else if (sscanf(szPath, "/volumeSATA/satashare%d-%d", &a, &b) == 2) {
        snprintf(root, cb, "/volumeSATA/satashare%d-%d", a, b);
        pOut->kind = DRAV_VOLUME_ESATA;
    } else if (std::string_view(szPath).starts_with("/volumeSATA/satashare")) {
        snprintf(root, cb, "/volumeSATA/satashare");
        pOut->kind = DRAV_VOLUME_ESATA;
    } else {
        return -1;
    }
    return 0;
}
