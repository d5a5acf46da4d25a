// A service description file over any content: read alone, one section of it,
// the enumeration of its directory and the firewall's services built from it.
#include <cstring>
#include <string>

#include "drav_service.h"
#include "fuzz_input.h"

namespace {
constexpr char kFile[] = "/usr/drav/etc/services.d/fuzz.sc";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc/services.d");
    fuzz::MakeDirs("/usr/local/etc/services.d");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kFile, data, size)) return 0;
    DRAV_SERVICE_CONF *pList = nullptr;
    (void)DRAVServiceConfGet(kFile, &pList);
    (void)DRAVServiceConfEnum(&pList, 3);
    // Each section read alone as well, under the name the whole read gave it.
    for (const DRAV_SERVICE_CONF *f = pList; f != nullptr; f = f->pNext) {
        for (const DRAV_SERVICE_CONF_SECTION *s = f->pSections; s != nullptr; s = s->pNext) {
            DRAV_SERVICE_CONF_SECTION *pSections = nullptr;
            (void)DRAVServiceConfSectionGet(kFile, s->szName, &pSections);
            DRAVServiceSectionInfoFree(pSections);
            char ports[1024], protocol[16];
            if (s->pDstPorts != nullptr)
                (void)DRAVServicePortsToStr(s->pDstPorts, ports, sizeof(ports), protocol,
                                            sizeof(protocol));
        }
    }
    DRAVServiceConfListFree(pList);
    DRAV_FW_SERVICE *pServices = nullptr;
    if (DRAVFirewallServiceEnum(&pServices) >= 0) {
        (void)DRAVFirewallServiceFind(pServices, "ftp");
        DRAVFirewallServiceFree(pServices);
    }
    return 0;
}
