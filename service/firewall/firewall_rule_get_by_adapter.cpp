/*
 * Loads one network adapter's firewall file into a structure holding the policy and a linked list
 * of rules. The known services are enumerated first, because Resolve uses them to weed the "SYS:"
 * lists in the rules. A section or rule that cannot be read is passed over, while a failure to
 * list services or sections fails the whole call. The caller owns the result;
 * DRAVFirewallAdapterFree releases it together with its rules.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/firewall/firewall_internal.h"
#include "service/service_errors.h"

namespace {

using AdapterPtr = qlibc::Owner<DRAV_FW_ADAPTER, DRAVFirewallAdapterFree>;
using RulePtr = qlibc::Owner<DRAV_FW_RULES, DRAVFirewallRulesFree>;
using ServicesPtr = qlibc::Owner<DRAV_FW_SERVICE, DRAVFirewallServiceFree>;

// A "SYS:" list keeps the names of existing services; false drops the rule.
bool Resolve(const char *szPorts, DRAV_FW_SERVICE *pServices, std::string *pOut) {
    if (!std::string_view(szPorts).starts_with("SYS:")) {
        pOut->assign(szPorts);
        return true;
    }
    std::string_view rest(szPorts + 4);
    // Only commas or nothing after the prefix, as in "SYS:,,": the text is kept as it stands and
    // the rule stays, unlike a list whose names are all unknown.
    if (rest.find_first_not_of(',') == std::string_view::npos) {
        QLIBC_LOG(LOG_ERR, "failed to strtok [%s] errno=%m", szPorts);
        pOut->assign(szPorts);
        return true;
    }
    std::string kept;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string name(rest.substr(0, comma));
        // After the last name rest becomes empty, which ends the loop. With a and c known,
        // "SYS:a,,b,c" ends up as "SYS:a,c".
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (name.empty() || DRAVFirewallServiceFind(pServices, name.c_str()) == nullptr) continue;
        if (!kept.empty()) kept += ',';
        kept += name;
    }
    // None of the listed services exists, so ReadRule passes the rule over.
    if (kept.empty()) return false;
    *pOut = "SYS:" + kept;
    return true;
}

// One RULE section into a node, or nullptr when the rule is passed over.
DRAV_FW_RULES *ReadRule(const char *szSection, const QLIBSZHASH *pHash,
                        DRAV_FW_SERVICE *pServices) {
    const char *enabled = QLIBCSzHashGetValue(pHash, "enabled");
    const char *ports = QLIBCSzHashGetValue(pHash, "ports");
    const char *source = QLIBCSzHashGetValue(pHash, "source");
    const char *protocol = QLIBCSzHashGetValue(pHash, "protocol");
    const char *allow = QLIBCSzHashGetValue(pHash, "allow");
    if (enabled == nullptr || ports == nullptr || source == nullptr || protocol == nullptr ||
        allow == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to get rule field");
        return nullptr;
    }
    // Has to start as null, since DRAVFirewallRuleInit refuses a pointer that is already set.
    DRAV_FW_RULES *pRaw = nullptr;
    if (DRAVFirewallRuleInit(&pRaw) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to init rule structure" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return nullptr;
    }
    // From here on an early return frees the node and its port text; the release at the end hands
    // both to the caller.
    RulePtr rule(pRaw);
    int id = 0;
    // "RULE_12" gives 12. The caller lets through any name that starts with "RULE", so one without
    // a number after the underscore is stopped here.
    int n = sscanf(szSection, "RULE_%d", &id);
    if (n != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to parse id from '%s', ret = %d", szSection, n);
        return nullptr;
    }
    std::string resolved;
    if (!Resolve(ports, pServices, &resolved)) return nullptr;
    // Resizes the buffer from DRAVFirewallRuleInit to the exact text. A failed realloc leaves the
    // old block in place, still owned by the rule, so the field is assigned only after the check.
    char *szPorts = static_cast<char *>(realloc(rule->szPorts, resolved.size() + 1));
    if (szPorts == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to alloc memory" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return nullptr;
    }
    memcpy(szPorts, resolved.c_str(), resolved.size() + 1);
    rule->szPorts = szPorts;
    rule->id = id;
    rule->enabled = atoi(enabled) != 0 ? 1 : 0;
    (void)qlibc::CopyCut(rule->szSource, source);
    // Anything below 1, including text that is not a number, becomes 1: "0" gives 1, "3" stays 3.
    rule->protocol = atoi(protocol) < 1 ? 1 : atoi(protocol);
    rule->allow = atoi(allow);
    return rule.release();
}

}  // namespace

int DRAVFirewallRuleGetByAdapter(const char *szDir, const char *szAdapter,
                                 DRAV_FW_ADAPTER **ppOut) {
    if (szDir == nullptr || szAdapter == nullptr || ppOut == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    AdapterPtr adapter(static_cast<DRAV_FW_ADAPTER *>(calloc(1, sizeof(DRAV_FW_ADAPTER))));
    if (!adapter) {
        QLIBC_LOG(LOG_ERR, "Failed to enum firewall info of %s, errno=0x%X", szAdapter, errno);
        return -1;
    }
    const std::string path = std::string(szDir) + "/" + szAdapter + ".conf";
    struct stat st;
    // A file that cannot be examined, such as one that does not exist, means no rules rather than
    // a failure: 0 with a zeroed adapter. Its name field is empty too, as the name is copied only
    // further down.
    if (stat(path.c_str(), &st) != 0) {
        *ppOut = adapter.release();
        return 0;
    }
    // The log line takes the library's error first; the return then reports the general one in its
    // place.
    auto fail = [&] {
        QLIBC_LOG(LOG_ERR, "Failed to enum firewall info of %s, errno=0x%X", szAdapter,
                  QLIBCErrGet());
        return QLIBC_FAIL(drav::service::kErrRulesUnread);
    };
    (void)qlibc::CopyCut(adapter->szAdapter, szAdapter);
    DRAV_FW_SERVICE *pRawServices = nullptr;
    int nServices = DRAVFirewallServiceEnum(&pRawServices);
    ServicesPtr services(pRawServices);
    // An empty service list fails as well: against it each name in a "SYS:" list would count as
    // unknown.
    if (nServices <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum services, ret=%d", nServices);
        return fail();
    }
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    int nSections = names ? QLIBCFileEnumSection(path.c_str(), qlibc::InOut(names)) : -1;
    if (nSections < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBCFileEnumSection %s, errno=0X%X", path.c_str(),
                  QLIBCErrGet());
        return fail();
    }
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(2048));
    if (!hash) return fail();
    // ppTail points at the link to fill next, at first pRules and then the last node's pNext, so
    // the rules keep the file's order.
    DRAV_FW_RULES *pRules = nullptr, **ppTail = &pRules;
    int count = 0;
    for (int i = 0; i < nSections; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        // One hash serves all sections; without emptying it, a field absent from this section
        // could be answered with the previous one's value.
        QLIBCSzHashRemoveAll(hash.get());
        int n = QLIBCFileGetSection(path.c_str(), name, qlibc::InOut(hash));
        if (n <= 0) {
            QLIBC_LOG(LOG_ERR,
                      "failed to QLIBCFileGetSection, path: %s, section name: %s, nFields: %d, "
                      "drav_error=[%X]\n",
                      path.c_str(), name, n, QLIBCErrGet());
            continue;
        }
        if (std::string_view(name).starts_with("ADAPTER")) {
            const char *policy = QLIBCSzHashGetValue(hash.get(), "policy");
            // A missing policy gives 0, the same as a file without an ADAPTER section. If there
            // are several such sections, the last one read wins.
            adapter->policy = policy != nullptr ? atoi(policy) : 0;
        } else if (std::string_view(name).starts_with("RULE")) {
            DRAV_FW_RULES *pRule = ReadRule(name, hash.get(), services.get());
            if (pRule == nullptr) continue;
            *ppTail = pRule;
            ppTail = &pRule->pNext;
            ++count;
        } else {
            QLIBC_LOG(LOG_ERR, "unknown section name=[%s]", name);
        }
    }
    // Until this line no owner holds the chain, so a return added to the loop would have to free
    // pRules itself.
    adapter->pRules = pRules;
    *ppOut = adapter.release();
    // Counts the rules kept, not the sections read.
    return count;
}

int DRAVFirewallRuleInit(DRAV_FW_RULES **ppRule) {
    // Refusing a pointer that is already set keeps an earlier rule from being overwritten and
    // lost.
    if (ppRule == nullptr || *ppRule != nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Bad parameters" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // This owner frees only the node, which is enough: the one failure after it is that of the
    // port buffer itself.
    qlibc::MallocPtr<DRAV_FW_RULES> rule(
        static_cast<DRAV_FW_RULES *>(calloc(1, sizeof(DRAV_FW_RULES))));
    if (rule == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Fail to allocate DRAV_FW_RULES structure" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    rule->szPorts = static_cast<char *>(calloc(1, 1024));
    if (rule->szPorts == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        QLIBC_LOG(LOG_ERR, "Failed to allocate memory." QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    *ppRule = rule.release();
    return 0;
}

void DRAVFirewallRulesFree(DRAV_FW_RULES *pRule) {
    while (pRule != nullptr) {
        // The link is read before its node is freed.
        DRAV_FW_RULES *pNext = pRule->pNext;
        free(pRule->szPorts);
        free(pRule);
        pRule = pNext;
    }
}

void DRAVFirewallAdapterFree(DRAV_FW_ADAPTER *pAdapter) {
    if (pAdapter == nullptr) return;
    // Comes before the adapter is freed, since the chain is reached through it.
    DRAVFirewallRulesFree(pAdapter->pRules);
    free(pAdapter);
}
