/*
 * Looks up an enclosure's number in the id mapping file, using as key the /dev path that
 * DRAVEnclosureHandlerSelect picks.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureIdGet(const ENCLOSURE_INFO *pInfo, int *pId) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(pId != nullptr, "((void *)0) != pId")) return -1;
    char node[64];
    // A null pInfo is rejected inside this call, not by a check here.
    if (DRAVEnclosureHandlerSelect(pInfo, node, sizeof(node)) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureHandlerSelect() failed. [0x%04X]", QLIBCErrGet());
        return -1;
    }
    char value[32];
    int rc = QLIBCFileGetKeyValue(kIdMappingFile, node, value, sizeof(value), 0);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCFileGetKeyValue() failed. file:%s, dev node:%s[0x%04X]",
                  kIdMappingFile, node, QLIBCErrGet());
        return -1;
    }
    if (rc == 0) return -1;  // no id assigned to this node
    *pId = static_cast<int>(strtol(value, nullptr, 10));
    // On the failing returns above, *pId keeps its old value.
    return 0;
}
