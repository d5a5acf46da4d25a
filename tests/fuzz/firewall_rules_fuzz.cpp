// An adapter's firewall rule file over any content: its rules with the service
// names resolved, and the check for a service named by any adapter's rules.
#include "drav_service.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/etc/firewall");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/etc/firewall/eth1.conf", data, size)) return 0;
    DRAV_FW_ADAPTER *pAdapter = nullptr;
    if (DRAVFirewallRuleGetByAdapter("/etc/firewall", "eth1", &pAdapter) >= 0)
        DRAVFirewallAdapterFree(pAdapter);
    for (const char *service : {"ssh", "ftp", ""}) (void)DRAVFirewallServCheckExist(service);
    return 0;
}
