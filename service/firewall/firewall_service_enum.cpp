/*
 * Builds the linked list of services that firewall rules can name, each with its texts, protocols
 * and port lists. Rows of a fixed table and sections of the service configuration files are turned
 * into the same node type, and an entry that cannot be built is logged or silently dropped without
 * failing the rest. Port lists come from fixed text, from getters that read the current settings,
 * or from parsed port records. The caller owns the finished list and gives it back to
 * DRAVFirewallServiceFree; lookups return pointers into it.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/firewall/firewall_internal.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

using ServicePtr = qlibc::Owner<DRAV_FW_SERVICE, DRAVFirewallServiceFree>;
using ConfListPtr = qlibc::Owner<DRAV_SERVICE_CONF, DRAVServiceConfListFree>;

// One row of the fixed table. Exactly one of ports and portsOf must be set: portsOf is called
// without a null test when ports is null, and is ignored when ports is given.
struct BuiltIn {
    const char *name;
    const char *supportKey;  // nullptr: always supported
    int portForward;
    const char *titleSection, *title, *descSection, *desc;
    int protocol;
    const char *ports;  // a fixed text, or nullptr with portsOf
    int (*portsOf)(QLIBSZLIST **);
    const char *srcPorts;  // udp
};

// Row order shows in the result, as DRAVFirewallServiceEnum puts each new node at the head: a
// later row comes out before an earlier one.
constexpr BuiltIn kBuiltIns[] = {
    {"telnet", nullptr, 1, "firewall", "firewall_service_opt_telnet", "firewall",
     "firewall_service_desc_telnet", 1, "23", nullptr, nullptr},
    {"ssh", nullptr, 1, "firewall", "firewall_service_opt_ssh", "firewall",
     "firewall_service_desc_ssh", 1, "22", nullptr, nullptr},
    {"kvs", nullptr, 1, "firewall", "firewall_service_opt_kvx_http", "firewall",
     "firewall_service_desc_kvx_http", 1, nullptr, DRAVFirewallAdminPortListGet, nullptr},
    {"kvs_https", nullptr, 1, "firewall", "firewall_service_opt_kvx_https", "firewall",
     "firewall_service_desc_kvx_https", 1, nullptr, DRAVFirewallAdminSSLPortListGet, nullptr},
    {"mysql", "supportmysql", 0, "firewall", "firewall_service_opt_mysql", "firewall",
     "firewall_service_desc_mysql", 1, "3306", nullptr, nullptr},
    {"netbkp", "netbkp", 1, "firewall", "firewall_service_opt_netbkp", "firewall",
     "firewall_service_desc_netbkp", 1, "873", nullptr, nullptr},
    {"ups_server", "supportups", 0, "tree", "leaf_ups", "firewall", "firewall_service_desc_ups", 1,
     "3493", nullptr, nullptr},
    {"locusd", nullptr, 0, "firewall", "firewall_service_opt_locusd", "firewall",
     "firewall_service_desc_locusd", 2, "1234,9997,9998,9999", nullptr, nullptr},
    {"http", nullptr, 1, "firewall", "firewall_service_opt_http", "firewall",
     "firewall_service_desc_http", 1, "80", nullptr, nullptr},
    {"https", nullptr, 1, "firewall", "firewall_service_opt_https", "firewall",
     "firewall_service_desc_http", 1, "443", nullptr, nullptr},
    {"http_extra", nullptr, 1, "firewall", "firewall_service_opt_http_extra", "firewall",
     "firewall_service_desc_http", 1, nullptr, DRAVFirewallWebPortListGet, nullptr},
    {"webdav_http", nullptr, 1, "tree", "leaf_webdav", "tree", "leaf_webdav", 1, nullptr,
     DRAVFirewallWebDavPortListGet, nullptr},
    {"webdavs_https", nullptr, 1, "firewall", "firewall_service_opt_https", "tree", "leaf_webdav",
     1, nullptr, DRAVFirewallWebDavSSLPortListGet, nullptr},
    {"nfs", "supportNFS", 1, "tree", "leaf_nfs", "firewall", "firewall_service_desc_nfs", 3,
     "111,2049,892", nullptr, nullptr},
    {"cifs", nullptr, 1, "firewall", "firewall_service_opt_smb", "firewall",
     "firewall_service_desc_smb", 1, "137,138,139,445", nullptr, "137"},
    {"afp", nullptr, 1, "network", "apple_subject", "firewall", "firewall_service_desc_afp", 1,
     "548", nullptr, nullptr},
    {"ftp", nullptr, 1, "tree", "leaf_ftp", "firewall", "firewall_service_desc_ftp", 1, nullptr,
     DRAVFirewallFTPPortListGet, nullptr},
    {"snmp", nullptr, 0, "tree", "leaf_snmp", "firewall", "firewall_service_desc_snmp", 2, "161",
     nullptr, nullptr},
    {"vigilox_ipcam", nullptr, 0, "firewall", "firewall_service_opt_upnp_msearch", "firewall",
     "firewall_service_desc_upnp_msearch", 2, nullptr, DRAVFirewallPortRange55900ListGet, nullptr},
    {"mfp", "supportMFP", 0, "firewall", "firewall_service_opt_mfp", "firewall",
     "firewall_service_desc_mfp", 1, nullptr, DRAVFirewallPortRange3240ListGet, nullptr},
    {"iscsitrg", "support_iscsi_target", 1, "tree", "leaf_iscsitrg", "tree", "leaf_iscsitrg", 1,
     "3260,3261", nullptr, nullptr},
    {"bonjour", nullptr, 0, "firewall", "firewall_service_desc_bonjour", "firewall",
     "firewall_service_opt_bonjour", 2, "5353", nullptr, nullptr},
    {"kp84", "cam_kp", 0, "firewall", "firewall_service_desc_kp84", "firewall",
     "firewall_service_opt_kp84", 2, "19999", nullptr, nullptr},
    {"lpr", nullptr, 0, "firewall", "firewall_service_opt_lpr", "firewall",
     "firewall_service_desc_lpr", 1, "515", nullptr, nullptr},
    {"ipp", nullptr, 0, "firewall", "firewall_service_opt_ipp", "firewall",
     "firewall_service_desc_ipp", 1, "631", nullptr, nullptr},
};

// A fixed text split at ',' into a list of decimal ports.
bool SplitPorts(const char *szText, QLIBSZLIST **ppList) {
    *ppList = QLIBCSzListAlloc(256);
    // A failure here or below leaves the list in *ppList. The caller passes a field of a service
    // held by ServicePtr, which frees it.
    if (*ppList == nullptr || QLIBCStrTok(szText, ",", ppList) < 0) return false;
    for (int i = 0; i < (*ppList)->nItem; ++i) {
        const char *port = QLIBCSzListGet(*ppList, i);
        // Digits only, so a range such as "3240-3259" is refused here; ranges come from portsOf
        // getters. The cast keeps isdigit defined for bytes above 127, where a signed char would
        // be negative.
        for (const char *p = port; *p != '\0'; ++p)
            if (!isdigit(static_cast<unsigned char>(*p))) {
                QLIBC_LOG(LOG_ERR, "illegal ports number, port=%s", port);
                return false;
            }
    }
    return true;
}

// The zeroed memory is relied on: the port getters allocate a list only when the pointer is null,
// and freeing a single node needs its pNext to be null.
DRAV_FW_SERVICE *NewService() {
    auto *p = static_cast<DRAV_FW_SERVICE *>(calloc(1, sizeof(DRAV_FW_SERVICE)));
    if (p == nullptr) QLIBC_LOG(LOG_ERR, "Failed to allocate for service, errno=0x%X", errno);
    return p;
}

// Makes one node from a table row, or returns null when its ports cannot be had. Until release()
// the node belongs to s, so each early return frees it together with the lists filled so far.
DRAV_FW_SERVICE *FromRow(const BuiltIn &row) {
    ServicePtr s(NewService());
    if (!s) return nullptr;
    (void)qlibc::CopyCut(s->szName, row.name);
    // An unsupported service is still listed, with supported set to 0; only missing ports drop it.
    s->supported = row.supportKey == nullptr ? 1 : drav::firewall::SupportKeyIsYes(row.supportKey);
    s->portForward = row.portForward;
    (void)qlibc::CopyCut(s->szTitleKeySection, row.titleSection);
    (void)qlibc::CopyCut(s->szTitleKey, row.title);
    (void)qlibc::CopyCut(s->szDescriptionKeySection, row.descSection);
    (void)qlibc::CopyCut(s->szDescriptionKey, row.desc);
    // Source ports take protocol 2 whatever row.protocol says. For "cifs" that gives source port
    // 137 under 2 and its four destination ports under 1. Without source ports srcProtocol stays
    // 0.
    if (row.srcPorts != nullptr) {
        s->srcProtocol = 2;
        if (!SplitPorts(row.srcPorts, &s->pSrcPorts)) {
            QLIBC_LOG(LOG_ERR, "Failed to parse src ports in firewall services: %s", row.name);
            return nullptr;
        }
    }
    s->dstProtocol = row.protocol;
    if (row.ports != nullptr) {
        if (!SplitPorts(row.ports, &s->pDstPorts)) {
            QLIBC_LOG(LOG_ERR, "Failed to parse dst ports in firewall services: %s", row.name);
            return nullptr;
        }
    } else if (row.portsOf(&s->pDstPorts) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum dst ports in firewall services: %s", row.name);
        return nullptr;
    }
    // A getter may succeed and yield no list, as the one for "http_extra" does when "addport" is
    // "no". The service is then left out without a log line.
    if (s->pDstPorts == nullptr || s->pDstPorts->nItem == 0) return nullptr;
    return s.release();
}

// The counterpart of FromRow for a configuration section. It also copies the literal title and
// description, which table rows leave empty, and takes the support key from the file that holds
// the section, so all sections of one file share it.
DRAV_FW_SERVICE *FromSection(const DRAV_SERVICE_CONF &conf, const DRAV_SERVICE_CONF_SECTION &sec) {
    auto *p = static_cast<DRAV_FW_SERVICE *>(calloc(1, sizeof(DRAV_FW_SERVICE)));
    if (p == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to allocate for service, draverr=" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return nullptr;
    }
    ServicePtr s(p);
    (void)qlibc::CopyCut(s->szName, sec.szName);
    s->supported =
        conf.szSupportKey[0] == '\0' ? 1 : drav::firewall::SupportKeyIsYes(conf.szSupportKey);
    s->portForward = sec.portForward;
    (void)qlibc::CopyCut(s->szTitleKeySection, sec.szTitleKeySection);
    (void)qlibc::CopyCut(s->szTitleKey, sec.szTitleKey);
    (void)qlibc::CopyCut(s->szTitle, sec.szTitle);
    (void)qlibc::CopyCut(s->szDescriptionKeySection, sec.szDescriptionKeySection);
    (void)qlibc::CopyCut(s->szDescriptionKey, sec.szDescriptionKey);
    (void)qlibc::CopyCut(s->szDescription, sec.szDescription);
    // Source ports are optional, but once given they must convert, or the section is dropped.
    if (sec.pSrcPorts != nullptr &&
        drav::firewall::PortTexts(sec.pSrcPorts, &s->pSrcPorts, &s->srcProtocol) < 0) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to parse section [%s] src ports for firewall services, "
                  "draverr=" QLIBC_ERR_STATE_FMT,
                  sec.szName, QLIBC_ERR_STATE_ARGS);
        return nullptr;
    }
    // Destination ports are required; a section without them is logged and dropped like one whose
    // ports failed to convert.
    if (sec.pDstPorts == nullptr ||
        drav::firewall::PortTexts(sec.pDstPorts, &s->pDstPorts, &s->dstProtocol) < 0) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to parse section [%s] dst ports for firewall services, "
                  "draverr=" QLIBC_ERR_STATE_FMT,
                  sec.szName, QLIBC_ERR_STATE_ARGS);
        return nullptr;
    }
    return s.release();
}

}  // namespace

namespace drav::firewall {

// A missing key means supported, unlike drav::ftp::InfoKeyIsYes, where a missing key counts as no.
int SupportKeyIsYes(const char *szKey) {
    char value[128];
    int rc = QLIBCFileGetKeyValue(kDefaults, szKey, value, sizeof(value), 0);
    // Other read errors fall through to the next line and give 0, as does a value other than "yes"
    // in any case.
    if (rc == 0 || (rc < 0 && QLIBCErrGet() == QLIBC_E_NOTFOUND)) return 1;
    return rc > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}

// Turns a chain of port records into texts. There is one protocol for the whole list: each record
// overwrites it, so the last one's stands, and a value outside 1 to 3 becomes 0. On failure the
// partly filled list stays with the caller to free.
int PortTexts(const DRAV_SERVICE_CONF_PORT *pPorts, QLIBSZLIST **ppList, int *pProtocol) {
    *ppList = QLIBCSzListAlloc(256);
    if (*ppList == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    for (const DRAV_SERVICE_CONF_PORT *p = pPorts; p != nullptr; p = p->pNext) {
        std::string text = std::to_string(p->firstPort);
        // Kind 1 is a range: first 3240 and last 3259 give "3240-3259". Other kinds use firstPort
        // alone, giving "3260".
        if (p->kind == 1) text += "-" + std::to_string(p->lastPort);
        if (QLIBCSzListPush(ppList, text.c_str()) < 0) return -1;
        *pProtocol = p->protocol >= 1 && p->protocol <= 3 ? p->protocol : 0;
    }
    return 0;
}

}  // namespace drav::firewall

// Returns the number of services kept and stores their list, which is null when the count is 0.
// *ppList is written only at the end, and any list it held before is not freed.
int DRAVFirewallServiceEnum(DRAV_FW_SERVICE **ppList) {
    if (ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    DRAV_FW_SERVICE *pHead = nullptr;
    int count = 0;
    // Takes ownership of the node and puts it at the head; a null from either builder is skipped
    // and not counted.
    auto keep = [&](DRAV_FW_SERVICE *p) {
        if (p == nullptr) return;
        p->pNext = pHead;
        pHead = p;
        ++count;
    };
    for (const BuiltIn &row : kBuiltIns) keep(FromRow(row));
    // The result is ignored on purpose: if no configuration list comes back, the built-in services
    // are still returned.
    DRAV_SERVICE_CONF *pConfs = nullptr;
    (void)DRAVServiceConfEnum(&pConfs, 3);
    ConfListPtr confs(pConfs);
    for (const DRAV_SERVICE_CONF *f = confs.get(); f != nullptr; f = f->pNext)
        for (const DRAV_SERVICE_CONF_SECTION *s = f->pSections; s != nullptr; s = s->pNext)
            keep(FromSection(*f, *s));
    *ppList = pHead;
    return count;
}

// Exact, case-sensitive match; the first node wins. In a list from DRAVFirewallServiceEnum the
// configuration sections precede the table rows, so a section named "ssh" hides the built-in one.
// The result still belongs to the list and must not be used after the list is freed.
DRAV_FW_SERVICE *DRAVFirewallServiceFind(DRAV_FW_SERVICE *pList, const char *szName) {
    if (pList == nullptr || szName == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return nullptr;
    }
    for (; pList != nullptr; pList = pList->pNext)
        if (strcmp(pList->szName, szName) == 0) return pList;
    return nullptr;
}

void DRAVFirewallServiceFree(DRAV_FW_SERVICE *pList) {
    while (pList != nullptr) {
        // Saved first, because the node is gone after free().
        DRAV_FW_SERVICE *pNext = pList->pNext;
        QLIBCSzListFree(pList->pDstPorts);
        QLIBCSzListFree(pList->pSrcPorts);
        free(pList);
        pList = pNext;
    }
}
