/*
 * Builds an expander's model text by joining its vendor_id and product_id attributes with a dash.
 */
#include <cstdio>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureExpanderModelGet(const char *szExpander, char *szBuf, int cbBuf) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(szExpander != nullptr, "((void *)0) != szExpanderName") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf"))
        return -1;
    char vendor[256];
    char product[256];
    char path[512];
    snprintf(path, sizeof(path), "%s%s/%s", kExpanderDir, szExpander, "vendor_id");
    if (DRAVEnclosureFileContentGet(path, vendor, sizeof(vendor)) != 0) return -1;
    snprintf(path, sizeof(path), "%s%s/%s", kExpanderDir, szExpander, "product_id");
    if (DRAVEnclosureFileContentGet(path, product, sizeof(product)) != 0) return -1;
    int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s-%s", vendor, product);
    // snprintf returns the length the whole text needs without its NUL, so n == cbBuf already
    // means a cut: "ab-cdefg" has 8 characters and fails with cbBuf 8.
    if (n < 0 || n >= cbBuf) return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 0;
}
