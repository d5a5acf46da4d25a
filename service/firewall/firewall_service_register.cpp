/*
 * Supplies the port lists of services whose ports depend on settings or form a range. Each getter
 * appends port texts, single or "low-high", to the caller's list and creates it when the pointer
 * is null. A return of 0 does not promise a list: a service that is switched off, or has no port
 * set, leaves the pointer as it was. Callers therefore have to test the list as well as the
 * result.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "service/firewall/firewall_internal.h"

using drav::firewall::kInfo;

namespace {

// Pushes one port text onto the caller's list, which is made when it is NULL.
int Push(QLIBSZLIST **ppList, const char *szPort) {
    if (*ppList == nullptr) *ppList = QLIBCSzListAlloc(256);
    if (*ppList == nullptr || QLIBCSzListPush(ppList, szPort) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate for ports number, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

// 1 with the value, 0 when the key is absent or empty, -1 when it cannot be read.
int Value(const char *szKey, char *szValue, int cbValue) {
    int rc = QLIBCFileGetKeyValue(kInfo, szKey, szValue, cbValue, 0);
    if (rc < 0) return -1;
    return rc > 1 ? 1 : 0;
}

// The default is used only when the key has no value; a failed read is an error, so it never
// passes for the default.
int AdminPort(const char *szKey, QLIBSZLIST **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char port[16];
    int rc = Value(szKey, port, sizeof(port));
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get val of '%s', errno=0x%X", szKey, QLIBCErrGet());
        return -1;
    }
    return Push(ppList, rc > 0 ? port : "5000");
}

// The port of szKey when szSwitch is "yes" or absent; no list without the port.
int SwitchedPort(const char *szSwitch, const char *szKey, QLIBSZLIST **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char value[1024];
    int rc = Value(szSwitch, value, sizeof(value));
    if (rc < 0) return -1;
    // A switch without a value counts as on. With "addport" absent and "httpport" 8080 the list
    // gains "8080"; with "addport" set to "no" it is left alone.
    if (rc > 0 && strcasecmp(value, "yes") != 0) return 0;
    rc = Value(szKey, value, sizeof(value));
    // Passes on both -1 for a failed read and 0 for a missing port.
    if (rc <= 0) return rc;
    return Push(ppList, value);
}

// Pushes the range as one text, not port by port: 3240 and 3259 become "3240-3259". The temporary
// string lives until Push returns.
int FixedRange(int first, int last, QLIBSZLIST **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return Push(ppList, (std::to_string(first) + "-" + std::to_string(last)).c_str());
}

}  // namespace

int DRAVFirewallAdminPortListGet(QLIBSZLIST **ppList) {
    return AdminPort("admin_port", ppList);
}

int DRAVFirewallAdminSSLPortListGet(QLIBSZLIST **ppList) {
    return AdminPort("secure_admin_port", ppList);
}

int DRAVFirewallWebPortListGet(QLIBSZLIST **ppList) {
    return SwitchedPort("addport", "httpport", ppList);
}

int DRAVFirewallWebDavPortListGet(QLIBSZLIST **ppList) {
    return SwitchedPort("runWebDav", "WebDavPort", ppList);
}

int DRAVFirewallWebDavSSLPortListGet(QLIBSZLIST **ppList) {
    return SwitchedPort("runWebDavHTTPS", "secure_WebDavPort", ppList);
}

// Adds the control port, then the passive range as a second entry. A failure in the second part
// returns -1 with the control port already on the list, which the caller still has to free.
int DRAVFirewallFTPPortListGet(QLIBSZLIST **ppList) {
    if (ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char port[16];
    int rc = Value("ftpport", port, sizeof(port));
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get val of 'ftpport', errno=0x%X", QLIBCErrGet());
        return -1;
    }
    if (Push(ppList, rc > 0 ? port : "21") < 0) return -1;
    char low[16], high[16];
    // Read directly and not through Value, which reports a result of 1 as no value; here any
    // result above 0 must reach the test for "0".
    int rcLow = QLIBCFileGetKeyValue(kInfo, "ftplowport", low, sizeof(low), 0);
    int rcHigh = QLIBCFileGetKeyValue(kInfo, "ftphighport", high, sizeof(high), 0);
    if (rcLow < 0 || rcHigh < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get val of 'ftp low/high port', errno=0x%X", QLIBCErrGet());
        return -1;
    }
    // With either end missing, the control port alone is a valid answer.
    if (rcLow == 0 || rcHigh == 0) return 0;
    // A "0" at either end selects the default range for both, so the other end's setting is
    // ignored.
    if (strcmp(low, "0") == 0 || strcmp(high, "0") == 0) {
        int range[2];
        if (DRAVFTPDefaultPasvPortGet(range) < 0) return -1;
        return FixedRange(range[0], range[1], ppList);
    }
    return Push(ppList, (std::string(low) + "-" + high).c_str());
}

int DRAVFirewallPortRange3240ListGet(QLIBSZLIST **ppList) {
    return FixedRange(3240, 3259, ppList);
}

int DRAVFirewallPortRange55900ListGet(QLIBSZLIST **ppList) {
    return FixedRange(55900, 55910, ppList);
}
