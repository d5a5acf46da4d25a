/*
 * Fills one handler record for a named expander: its name, SES device node, SAS address and model
 * text, in that order. The first step that fails ends the call with -1, and what earlier steps
 * wrote stays in the record.
 */
#include <cstdio>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureExpanderInfoGet(const char *szExpander, ENCLOSURE_HANDLER *pHandler) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(szExpander != nullptr, "((void *)0) != szExpanderName") ||
        !QLIBC_CHECK_ARG(pHandler != nullptr, "((void *)0) != pHandler"))
        return -1;
    // Set before the lookups, so a handler whose later steps failed also reads 1; completeness
    // shows in the return value alone.
    pHandler->valid = 1;
    if (!qlibc::CopyWhole(pHandler->szExpander, szExpander)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    if (DRAVSESExpanderDevNodeGet(szExpander, pHandler->szSesNode, sizeof(pHandler->szSesNode)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "DRAVSESExpanderDevNodeGet() failed. expandername:%s [0x%04X]",
                  szExpander, QLIBCErrGet());
        return -1;
    }
    char path[256];
    snprintf(path, sizeof(path), "/sys/class/sas_device/%s/sas_address", szExpander);
    if (DRAVEnclosureSASAddressGet(path, &pHandler->ullSasAddr) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureSASAddressGet() failed. expandername:%s [0x%04X]",
                  szExpander, QLIBCErrGet());
        return -1;
    }
    if (DRAVEnclosureExpanderModelGet(szExpander, pHandler->szModel, sizeof(pHandler->szModel)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureExpanderModelGet() failed. expandername:%s [0x%04X]",
                  szExpander, QLIBCErrGet());
        return -1;
    }
    // The result is a chain of one, which ends any walk along next.
    pHandler->next = nullptr;
    return 0;
}
