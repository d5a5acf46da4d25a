/*
 * Writes a port list back as two texts, the ports and the protocols, in the form that
 * DRAVServiceConfPortsGet reads on either side of the slash. Both are built in full and measured
 * before either buffer is written, so a failure leaves the caller's buffers untouched.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "service/svcconf/svcconf_internal.h"

int DRAVServicePortsToStr(const DRAV_SERVICE_CONF_PORT *pPorts, char *szPorts, int cbPorts,
                          char *szProtocol, int cbProtocol) {
    if (pPorts == nullptr || szPorts == nullptr || szProtocol == nullptr || cbPorts <= 0 ||
        cbProtocol <= 0 || (pPorts->protocol & 3) == 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string ports;
    for (const DRAV_SERVICE_CONF_PORT *p = pPorts; p != nullptr; p = p->pNext) {
        // One protocol text stands for the whole list, so records with differing bits cannot be
        // expressed.
        if (p->protocol != pPorts->protocol) {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "Different protocol in port linked list" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (p != pPorts) ports += ',';
        // A range is put in rising order here, since the parser stores it as written: 90 to 80
        // comes out as "80:90".
        ports += std::to_string(p->kind == 1 ? std::min(p->firstPort, p->lastPort) : p->firstPort);
        if (p->kind == 1) ports += ':' + std::to_string(std::max(p->firstPort, p->lastPort));
    }
    std::string protocol;
    for (int i = 0; i < DRAVServiceProtocolNumGet(); ++i) {
        int bit = 0;
        char name[8];
        if (DRAVServiceProtocolBitGet(i, &bit) < 0 ||
            DRAVServiceProtocolNameGet(i, name, sizeof(name)) < 0)
            return -1;
        if ((pPorts->protocol & bit) == 0) continue;
        if (!protocol.empty()) protocol += ',';
        protocol += name;
    }
    // One byte is kept for the terminator: with cbPorts 6, "80:90" fits and "80:100" does not.
    if (ports.size() > static_cast<size_t>(cbPorts - 1) ||
        protocol.size() > static_cast<size_t>(cbProtocol - 1)) {
        QLIBC_ERR(DRAV_SERVICE_E_SMALL);
        QLIBC_LOG(LOG_ERR, "input array too small" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    memcpy(szPorts, ports.c_str(), ports.size() + 1);
    memcpy(szProtocol, protocol.c_str(), protocol.size() + 1);
    return 0;
}
