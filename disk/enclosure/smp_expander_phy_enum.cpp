#include <scsi/smp_lib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>

#include "core/platform/machine.h"
#include "core/platform/smp.h"
#include "disk/enclosure/enclosure_internal.h"

namespace {

constexpr int kRequestLen = 32;
constexpr int kResponseLen = 1024;
constexpr int kDescriptorsAt = 48;
constexpr int kDescriptorLen = 24;

// Sends DISCOVER LIST and checks the response frame; the response length, or -1
// (the reason printed to standard error, as smp_utils' tools do).
int DiscoverList(void *target, unsigned char *resp) {
    unsigned char req[kRequestLen] = {};
    req[0] = SMP_FRAME_TYPE_REQ;
    req[1] = SMP_FN_DISCOVER_LIST;
    req[2] = 0xFE;  // allocated response length
    req[3] = 6;     // request length in dwords
    req[8] = 0;     // starting phy
    req[9] = 40;    // maximum descriptors
    req[10] = 0;    // phy filter
    req[11] = 1;    // short descriptors
    int len = -1;
    int transportErr = 0;
    int res = qlibc::platform::Smp().send(target, req, sizeof(req), resp, kResponseLen, &len,
                                          &transportErr);
    if (res != 0) {
        fprintf(stderr, "smp_send_req failed, res=%d\n", res);
        fprintf(stderr, "    try adding '-v' option for more debug\n");
        return -1;
    }
    if (transportErr != 0) {
        fprintf(stderr, "smp_send_req transport_error=%d\n", transportErr);
        return -1;
    }
    if (len >= 0 && len < 4) {
        fprintf(stderr, "response too short, len=%d\n", len);
        return -1;
    }
    if (resp[0] != SMP_FRAME_TYPE_RESP) {
        fprintf(stderr, "expected SMP frame response type, got=0x%x\n", resp[0]);
        return -1;
    }
    if (resp[1] != SMP_FN_DISCOVER_LIST) {
        fprintf(stderr, "Expected function code=0x%x, got=0x%x\n", SMP_FN_DISCOVER_LIST, resp[1]);
        return -1;
    }
    if (resp[2] != 0) {
        if (resp[2] != SMP_FRES_NO_PHY) {
            char text[128];
            fprintf(stderr, "Discover list result: %s\n",
                    smp_get_func_res_str(resp[2], sizeof(text), text));
        }
        return -1;
    }
    return len < 0 || len > kResponseLen ? kResponseLen : len;
}

}  // namespace

int DRAVSMPExpanderPhyEnum(uint64_t ullSasAddr, ENCLOSURE_PHY **ppList) {
    if (ppList == nullptr || ullSasAddr == 0) return -1;
    // The controller's pass-through node; one that is there already is left alone.
    (void)qlibc::platform::Machine().makeNode("/dev/mpt2ctl", S_IFCHR | 0644, makedev(10, 221));
    void *target = nullptr;
    if (qlibc::platform::Smp().open("/dev/mpt2ctl", 0, "mpt", ullSasAddr, &target) != 0) return -1;
    unsigned char resp[kResponseLen] = {};
    int len = DiscoverList(target, resp);
    (void)qlibc::platform::Smp().close(target);
    if (len < 0) return -1;

    // Only descriptors inside the received response are read: a device that
    // reports more than it sent must not make us read past the buffer.
    int count = resp[9];
    int fit = len >= kDescriptorsAt ? (len - kDescriptorsAt) / kDescriptorLen : 0;
    if (count > fit) count = fit;
    ENCLOSURE_PHY *head = nullptr;
    ENCLOSURE_PHY **tail = &head;
    for (int i = 0; i < count; i++) {
        const unsigned char *d = resp + kDescriptorsAt + i * kDescriptorLen;
        if (d[1] == SMP_FRES_NO_PHY || d[1] == SMP_FRES_PHY_VACANT || d[6] == 0x80) continue;
        auto *phy = static_cast<ENCLOSURE_PHY *>(calloc(1, sizeof(ENCLOSURE_PHY)));
        if (phy == nullptr) {
            DRAVSMPPhyListFree(head);
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        phy->phyId = i;
        phy->attachedDeviceType = (d[2] & 0x70) >> 4;
        phy->attachedPhyId = d[10];
        uint64_t addr = 0;
        for (int b = 12; b < 20; b++) addr = addr << 8 | d[b];
        phy->ullAttachedSasAddr = addr;
        *tail = phy;
        tail = &phy->next;
    }
    *ppList = head;
    return 0;
}
