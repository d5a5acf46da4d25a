/*
 * Lists the network interfaces that are up, with addresses, flags and link state, filtered by a
 * selector. The names come from the statistics records; each is tested against its flags, VLAN
 * state, bridge membership and the heartbeat interface before Fill queries its details. For
 * selector 2 the devices beneath VLAN interfaces are noted on the way and taken out at the end.
 * The records and notes are shared by the process, so calls must not overlap.
 */
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/net_if.h"
#include "drav/inside.h"
#include "drav_ha.h"
#include "service/net/net_internal.h"

namespace {

using drav::net::kListMax;

// Process-wide, as the listing has always kept them: the counter records,
// allocated on first use, and the real devices of the VLAN interfaces that
// selector 2 met in the current call.
DRAV_NET_STAT *g_stats = nullptr;
char g_vlanReal[kListMax][16];
int g_nVlanReal = 0;

void NoteVlanReal(const char *szDev) {
    // Names beyond kListMax are dropped silently.
    if (g_nVlanReal < kListMax) qlibc::CopyCut(g_vlanReal[g_nVlanReal++], szDev);
}

void Dotted(const struct in_addr &a, char *szOut, size_t cb) {
    // The address is in network byte order, so its bytes in memory are already in printing order
    // on any host.
    const auto *b = reinterpret_cast<const unsigned char *>(&a.s_addr);
    snprintf(szOut, cb, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

void Fill(int sock, const char *szName, int flags, DRAV_NET_IF_INFO *pInfo) {
    const qlibc::platform::NetIfOps &ops = qlibc::platform::NetIf();
    memset(pInfo, 0, sizeof(*pInfo));
    qlibc::CopyCut(pInfo->szName, szName);
    pInfo->flags = flags;
    pInfo->linkState = (flags & IFF_RUNNING) != 0 ? 2 : 0;
    (void)ops.getHwAddr(sock, szName, pInfo->hwAddr);
    // A query that fails leaves its field empty or zero from the memset, and the record is still
    // listed.
    struct in_addr a;
    if (ops.getAddr(sock, szName, &a) == 0) Dotted(a, pInfo->szAddr, sizeof(pInfo->szAddr));
    if (ops.getNetmask(sock, szName, &a) == 0)
        Dotted(a, pInfo->szNetmask, sizeof(pInfo->szNetmask));
}

// Takes the real devices of the listed VLAN interfaces out of the records: each
// one's record, when listed, is overwritten by the last record.
int DropVlanReal(DRAV_NET_IF_INFO *pIfInfo, int count) {
    for (int v = 0; v < g_nVlanReal; ++v) {
        for (int i = 0; i < count; ++i) {
            if (strcmp(pIfInfo[i].szName, g_vlanReal[v]) != 0) continue;
            // Removing the first of three records moves the third into its place and leaves two,
            // so the order of the list is not kept.
            if (i != count - 1) pIfInfo[i] = pIfInfo[count - 1];
            --count;
            break;
        }
    }
    return count;
}

}  // namespace

namespace drav::net {

// The next listing allocates the records again.
void ResetState() {
    DRAVNetStatFree(g_stats);
    g_stats = nullptr;
    g_nVlanReal = 0;
}

}  // namespace drav::net

int QLIBNetGetInterfaceInfo(DRAV_NET_IF_INFO *pIfInfo, int n, int selector) {
    if (n < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    int vlanLoaded = QLIBCProcModuleIsLoad("8021q");
    if (vlanLoaded < 0) return -1;
    // Bit 4 is a modifier on top of the selector: 6 means selector 2 with the heartbeat interface
    // kept, and 4 alone becomes 0 and is refused.
    bool keepHeartbeat = (selector & 4) != 0;
    if (keepHeartbeat) selector -= 4;
    char szHeartbeat[16] = "";
    if (DRAVHAIsRunning() == 1 && HALibGetHeartbeatIF(szHeartbeat, sizeof(szHeartbeat)) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get heartbeat interface.");
        szHeartbeat[0] = '\0';
    }
    if (keepHeartbeat) szHeartbeat[0] = '\0';
    int skipFlags;
    // Selector 1 leaves out bond masters and 2 leaves out bond slaves; other values keep both.
    switch (selector) {
        case 0:
            return QLIBC_FAIL(QLIBC_E_PARAM);
        case 1:
            skipFlags = IFF_MASTER | IFF_POINTOPOINT | IFF_LOOPBACK;
            break;
        case 2:
            skipFlags = IFF_SLAVE | IFF_POINTOPOINT | IFF_LOOPBACK;
            break;
        default:
            skipFlags = IFF_POINTOPOINT | IFF_LOOPBACK;
            break;
    }
    if (g_stats == nullptr && (g_stats = DRAVNetStatAlloc(kListMax)) == nullptr)
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    int nIf = DRAVNetStatGetAll(g_stats, kListMax);
    if (nIf <= 0) return nIf == 0 ? QLIBC_FAIL(QLIBC_E_NOTFOUND) : -1;
    qlibc::Fd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.Ok()) return QLIBC_FAIL(QLIBC_E_SYSCALL);

    const qlibc::platform::NetIfOps &ops = qlibc::platform::NetIf();
    // Notes from an earlier call would otherwise remove devices from this list.
    g_nVlanReal = 0;
    int count = 0;
    for (int i = 0; i < nIf && count < n; ++i) {
        const char *szName = g_stats[i].szName;
        if (strstr(szName, "gbr") != nullptr || strstr(szName, "gwlan") != nullptr) continue;
        int flags = 0;
        if (ops.getFlags(sock.Get(), szName, &flags) != 0) continue;
        if (vlanLoaded == 1) {
            char szReal[24];
            if (ops.vlanRealDevice(sock.Get(), szName, szReal, sizeof(szReal)) == 0) {
                // Selector 1 leaves out VLAN interfaces altogether. Selector 2 notes the device
                // before the checks below, so a VLAN interface that is down counts too.
                if (selector == 1) continue;
                if (selector == 2) NoteVlanReal(szReal);
            }
        }
        if ((flags & IFF_UP) == 0 || (flags & skipFlags) != 0 || DRAVNetIsBridgePort(szName) == 1 ||
            (szHeartbeat[0] != '\0' && strcmp(szName, szHeartbeat) == 0))
            continue;
        // Without a buffer the call only counts, still up to n, and the VLAN removal for selector
        // 2 does not run, so that count can be higher.
        if (pIfInfo != nullptr) Fill(sock.Get(), szName, flags, &pIfInfo[count]);
        ++count;
    }
    if (selector == 2 && pIfInfo != nullptr) {
        if (g_nVlanReal > count)
            QLIBC_ERR(QLIBC_E_PARAM);
        else
            count = DropVlanReal(pIfInfo, count);
    }
    return count;
}
