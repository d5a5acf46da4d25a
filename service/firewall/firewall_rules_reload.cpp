/*
 * Hands the firewall script its force-reload command, a full flag spelled "1" or "0" and a rule
 * directory; the parameterless entry point does this for the standard rule directory with the flag
 * off.
 */
#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "service/firewall/firewall_internal.h"

int DRAVFirewallRulesReload(const char *szDir, int *pFull) {
    if (szDir == nullptr || pFull == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *full = *pFull != 0 ? "1" : "0";
    char *const argv[] = {const_cast<char *>(drav::firewall::kScript),
                          const_cast<char *>("force-reload"), const_cast<char *>(full),
                          const_cast<char *>(szDir), nullptr};
    int status = 0;
    // Its exit status tells nothing the callers act on; only a start that failed counts.
    if (!qlibc::proc::Run(drav::firewall::kScript, argv, {}, &status)) {
        // Run gives false only for a failed start, so a script that ran and ended non-zero still
        // reaches the 0 below.
        QLIBC_LOG(LOG_ERR, "Failed to do command '%s force-reload %s'. ret=%d",
                  drav::firewall::kScript, full, -1);
        return -1;
    }
    return 0;
}

int DRAVFirewallReload(void) {
    int full = 0;
    return DRAVFirewallRulesReload(drav::firewall::kRuleDir, &full);
}
