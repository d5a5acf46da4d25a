#include "disk/enclosure/enclosure_internal.h"

namespace {

constexpr int kMaxHops = 8;

// The port numbers of the down links D1 and D2: 1 and 2 on the head unit, 3
// and 4 on an expansion unit; false when the head flag cannot be read.
bool DownPorts(const ENCLOSURE_INFO *pInfo, int *pD1, int *pD2) {
    int head = DRAVEnclosureIsInternal(pInfo);
    if (head < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosureIsInternal().");
        return false;
    }
    *pD1 = head == 1 ? 1 : 3;
    *pD2 = head == 1 ? 2 : 4;
    return true;
}

// The down links of an accepted enclosure E: each must reach the port of the
// same rank (1 or 2) of one next enclosure. 1 go on, 0 stop, -1 failure.
int DownLinkIsVaild(ENCLOSURE_INFO *pE, int d1, int d2) {
    if (pE == nullptr) {
        QLIBC_LOG(LOG_ERR, "Error parameter for DownLinkIsVaild().");
        return -1;
    }
    int count = DRAVEnclosurePortCountGet(pE);
    if (count < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosurePortCountGet().");
        return -1;
    }
    if (count <= d2 - 1 || pE->ports == nullptr) {
        QLIBC_LOG(LOG_ERR, "Host doesn't have Link %d or Link %d", d1, d2);
        return -1;
    }
    const ENCLOSURE_PORT &p1 = pE->ports[d1 - 1];
    const ENCLOSURE_PORT &p2 = pE->ports[d2 - 1];
    if (p1.ullRemoteSasAddr != 0 && p1.remotePort != 1) (void)WidePortInvalidSet(pE, d1 - 1);
    if (p2.ullRemoteSasAddr != 0 && p2.remotePort != 2) (void)WidePortInvalidSet(pE, d2 - 1);
    if (p1.ullRemoteSasAddr != 0 && p2.ullRemoteSasAddr != 0 &&
        p1.ullRemoteSasAddr != p2.ullRemoteSasAddr) {
        (void)WidePortInvalidSet(pE, d1 - 1);
        (void)WidePortInvalidSet(pE, d2 - 1);
        return 0;
    }
    return p1.valid && p2.valid ? 1 : 0;
}

// The up links U1 and U2 of a candidate C reached from P must come from P's D1
// and D2. 1 accepted, 0 not (P's wrong down link marked invalid), -1 failure.
int UpLinkIsVaild(const ENCLOSURE_INFO *pC, ENCLOSURE_INFO *pP, int d1, int d2) {
    if (pC == nullptr || pP == nullptr) {
        QLIBC_LOG(LOG_ERR, "Error parameter for UpLinkIsVaild().");
        return -1;
    }
    int count = DRAVEnclosurePortCountGet(pC);
    if (count < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosurePortCountGet().");
        return -1;
    }
    if (count < 2 || pC->ports == nullptr) {
        QLIBC_LOG(LOG_ERR, "Enclosure doesn't have Link %d or Link %d", 1, 2);
        return -1;
    }
    const ENCLOSURE_PORT &u1 = pC->ports[0];
    const ENCLOSURE_PORT &u2 = pC->ports[1];
    const uint64_t a1 = u1.ullRemoteSasAddr;
    const uint64_t a2 = u2.ullRemoteSasAddr;
    if (a1 != 0 && (a2 == 0 || a2 == a1)) {
        if (u1.remotePort != d1) {
            (void)WidePortInvalidSet(pP, d1 - 1);
            return 0;
        }
        if (a2 != 0 && u2.remotePort != d2) {
            (void)WidePortInvalidSet(pP, d2 - 1);
            return 0;
        }
        return 1;
    }
    if (a1 != 0) {  // two different enclosures on the up links
        if (a1 != pP->ullSasAddr) (void)WidePortInvalidSet(pP, d1 - 1);
        if (a1 == pP->ullSasAddr || a2 != pP->ullSasAddr) (void)WidePortInvalidSet(pP, d2 - 1);
        return 0;
    }
    if (a2 != 0) {
        if (u2.remotePort == d2) return 1;
        (void)WidePortInvalidSet(pP, d2 - 1);
        return 0;
    }
    (void)WidePortInvalidSet(pP, d1 - 1);
    (void)WidePortInvalidSet(pP, d2 - 1);
    return 0;
}

// Takes node out of the list *ppList.
void Unlink(ENCLOSURE_LIST **ppList, ENCLOSURE_LIST *pNode) {
    for (ENCLOSURE_LIST **pp = ppList; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == pNode) {
            *pp = pNode->next;
            pNode->next = nullptr;
            return;
        }
    }
}

// Moves the enclosures from *ppUnordered into *ppChain, from the head unit
// along valid links. 0 (with *pComplete) or -1.
int ListSort(ENCLOSURE_LIST **ppUnordered, ENCLOSURE_LIST **ppChain, int *pComplete) {
    *pComplete = 1;
    ENCLOSURE_LIST *e = nullptr;
    for (ENCLOSURE_LIST *n = *ppUnordered; n != nullptr && e == nullptr; n = n->next) {
        int head = DRAVEnclosureIsInternal(n->info);
        if (head < 0) {
            QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosureIsInternal().");
            return -1;
        }
        if (head == 1) e = n;
    }
    ENCLOSURE_LIST **tail = ppChain;
    for (int hops = 0; e != nullptr;) {
        Unlink(ppUnordered, e);
        *tail = e;
        tail = &e->next;
        int d1, d2;
        if (!DownPorts(e->info, &d1, &d2)) return -1;
        int rc = DownLinkIsVaild(e->info, d1, d2);
        if (rc <= 0) {
            *pComplete = 0;
            return rc;
        }
        const ENCLOSURE_PORT *ports = e->info->ports;
        uint64_t next = ports[d1 - 1].ullRemoteSasAddr != 0 ? ports[d1 - 1].ullRemoteSasAddr
                                                            : ports[d2 - 1].ullRemoteSasAddr;
        if (next == 0) return 0;
        ENCLOSURE_LIST *c = *ppUnordered;
        while (c != nullptr && (c->info == nullptr || c->info->ullSasAddr != next)) c = c->next;
        if (c == nullptr || ++hops > kMaxHops) return 0;
        rc = UpLinkIsVaild(c->info, e->info, d1, d2);
        if (rc <= 0) {
            *pComplete = 0;
            return rc;
        }
        e = c;
    }
    return 0;
}

}  // namespace

int DRAVEnclosureEnumByValidLink(ENCLOSURE_LIST **ppList, int *pComplete) {
    if (ppList == nullptr || pComplete == nullptr) {
        QLIBC_LOG(LOG_ERR, "Error parameter for DRAVEnclosureEnumByValidLink().");
        return -1;
    }
    ENCLOSURE_LIST *unordered = nullptr;
    if (DRAVEnclosureListEnum(&unordered) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosureListEnum().");
        return -1;
    }
    ENCLOSURE_LIST *chain = nullptr;
    int complete = 0;
    int rc = ListSort(&unordered, &chain, &complete);
    if (unordered != nullptr) DRAVEnclosureListFree(unordered);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosureListSort()");
        if (chain != nullptr) DRAVEnclosureListFree(chain);
        return -1;
    }
    *ppList = chain;
    *pComplete = complete;
    return 0;
}
