// The domain settings files over any content (the same text as the domain
// state, the trusted domains' table and the domain list): each reader of them,
// and a change of one key that keeps the others.
#include "core/qlibc.h"
#include "drav_service.h"
#include "fuzz_input.h"

namespace {
constexpr const char *kFiles[] = {"/usr/drav/etc/private/domain_info",
                                  "/usr/drav/etc/private/trust_domain_info",
                                  "/usr/drav/etc/private/domain_list"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc/private");
    fuzz::MakeDirs("/etc.defaults");
    // The trusted domains are read only where the model supports them.
    (void)fuzz::WriteText("/etc.defaults/dravinfo.conf", "supporttrustdomain=\"yes\"\n");
    (void)fuzz::WriteText("/etc/dravinfo.conf", "runsamba=\"yes\"\nenabletrustdomain=\"yes\"\n");
    (void)fuzz::WriteText("/usr/drav/etc/smb.conf",
                          "[global]\n\tsecurity=ads\n\trealm=OWN.LOCAL\n\tworkgroup=OWN\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const char *file : kFiles)
        if (!fuzz::WriteInput(file, data, size)) return 0;
    char value[256];
    (void)DRAVWinDomainInfoGet("ads:dc_name", value, sizeof(value));
    (void)DRAVWinDomainInfoGet("rpc:mtime", value, 4);
    (void)DRAVWinDomainDCRecentGet("ads:dc_name", "ads:mtime", value, sizeof(value));
    (void)DRAVWinTrustDomainNetbiosGet("good.local", value, sizeof(value));
    (void)DRAVWinTrustDomainFQDNGet("good", value, sizeof(value));
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    (void)DRAVWinTrustDomainListGet(&list);
    QLIBCSzListFree(list);
    (void)DRAVWinDomainInfoSet("rpc:mtime", "%d", 1700000000);
    return 0;
}
