/*
 * Tells whether any adapter's rule file refers to a named service: 1 when one does, 0 when none
 * does, -1 when the check cannot be completed. It gathers the names in the rule directory, loads
 * each adapter's rules in turn and searches those that list services by name. The first match ends
 * the search, so later files are not read then.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/firewall/firewall_internal.h"

int DRAVFirewallServCheckExist(const char *szService) {
    if (szService == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::vector<std::string> names;
    const auto each = [&names](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        names.emplace_back(m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(drav::firewall::kRuleDir, each) || names.empty())
        return -1;
    // Sorted order makes the result independent of directory order when one file holds a match and
    // another would fail.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        size_t suffix = name.find(".conf");
        if (suffix == std::string::npos) {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "Configure file should has suffix \".conf\"" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        DRAV_FW_ADAPTER *pRaw = nullptr;
        int rc = DRAVFirewallRuleGetByAdapter(drav::firewall::kRuleDir,
                                              name.substr(0, suffix).c_str(), &pRaw);
        // Ownership is taken before rc is tested, so each return below frees the rules.
        qlibc::Owner<DRAV_FW_ADAPTER, DRAVFirewallAdapterFree> adapter(pRaw);
        if (rc < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get rule from adaptor" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // Only port texts starting with "SYS:" hold service names; plain port rules are passed
        // over.
        for (const DRAV_FW_RULES *r = adapter->pRules; r != nullptr; r = r->pNext) {
            if (!std::string_view(r->szPorts).starts_with("SYS:")) continue;
            std::string_view rest(r->szPorts + 4);
            // Nothing but commas, or nothing at all, after the prefix fails the whole check.
            if (rest.find_first_not_of(',') == std::string_view::npos) {
                QLIBC_ERR(QLIBC_E_PARAM);
                QLIBC_LOG(LOG_ERR, "failed to strtok [%s]" QLIBC_ERR_STATE_FMT, r->szPorts,
                          QLIBC_ERR_STATE_ARGS);
                return -1;
            }
            // "SYS:ssh,https" is compared as "ssh", then "https". Whole names must match, so
            // "http" is not found there.
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                if (rest.substr(0, comma) == szService) return 1;
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        }
    }
    return 0;
}
