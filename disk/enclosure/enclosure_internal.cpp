/*
 * Holds the model table and the layout rules of the in-memory serialized list, in which a node,
 * its record, the arrays and the id share one contiguous block. NativeLayoutGet derives the
 * offsets from the three counts; NativeBlockAppend writes by them and the two IsLaidOut checks
 * recognise a block by them, so a layout change belongs in that one function. The pointers inside
 * a block are absolute addresses, so a plain byte copy to another place leaves them aimed at the
 * old one.
 */
#include "disk/enclosure/enclosure_internal.h"

#include <cstring>

namespace drav::enclosure {
namespace {

// The order matters: ModelTableGet takes id 1 from the first entry and id 2 from the second,
// matching their kind.
const ModelTable kModels[] = {
    {"Dravonix-HN27846kv+",
     1,
     1,
     10,
     2,
     2,
     {0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 6, 7, 8, 19, 9, 10, 11, 20, 12, 13, 14, 15},
     {1, 1, 0, 0}},
    {"Dravonix-EV9546sas",
     2,
     0,
     12,
     0,
     4,
     {4, 1, 2, 0},
     {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
     {0, 0, 1, 1}},
};

size_t AlignUp(size_t n, size_t to) {
    // Rounds up by integer division: 45 to a multiple of 8 is 52 / 8 * 8 = 48.
    return (n + to - 1) / to * to;
}

}  // namespace

const ModelTable *ModelTableGet(int modelId) {
    return modelId == 1 || modelId == 2 ? &kModels[modelId - 1] : nullptr;
}

bool NativeLayoutGet(int nDisks, int nCaches, int nPorts, NativeLayout *pLayout) {
    // Counts beyond these cannot come from any model; the bound keeps the sums small.
    constexpr int kMaxCount = 1 << 16;
    if (nDisks < 0 || nCaches < 0 || nPorts < 0 || nDisks > kMaxCount || nCaches > kMaxCount ||
        nPorts > kMaxCount)
        return false;
    NativeLayout l;
    l.disks = sizeof(ENCLOSURE_LIST) + sizeof(ENCLOSURE_INFO);
    l.caches = l.disks + sizeof(int) * static_cast<size_t>(nDisks);
    // An odd number of ints can end off the ports' alignment. With alignment 8 and disks starting
    // on a multiple of it, 10 disks and 1 cache take 44 bytes and get 4 of padding; 10 and 2 take
    // 48 and get none.
    l.ports =
        AlignUp(l.caches + sizeof(int) * static_cast<size_t>(nCaches), alignof(ENCLOSURE_PORT));
    l.id = l.ports + sizeof(ENCLOSURE_PORT) * static_cast<size_t>(nPorts);
    l.end = l.id + sizeof(int32_t);
    *pLayout = l;
    return true;
}

size_t NativeBlockSize(const NativeLayout &layout) {
    // Takes the stricter of the two alignments, so that the node that follows starts aligned after
    // the 4-byte id.
    return AlignUp(layout.end, alignof(ENCLOSURE_LIST) > alignof(ENCLOSURE_INFO)
                                   ? alignof(ENCLOSURE_LIST)
                                   : alignof(ENCLOSURE_INFO));
}

bool NativeRecordIsLaidOut(const ENCLOSURE_INFO *pInfo, NativeLayout *pLayout) {
    NativeLayout l;
    if (!NativeLayoutGet(pInfo->diskCount, pInfo->cacheCount, pInfo->portCount, &l)) return false;
    // Compared as addresses: a record outside a block has no node before it to point into.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pInfo) - sizeof(ENCLOSURE_LIST);
    // An array is right behind the one before it; one of no entries may also be absent.
    auto at = [base](const void *p, size_t off, int count) {
        return reinterpret_cast<uintptr_t>(p) == base + off || (p == nullptr && count == 0);
    };
    // The id has no pointer to compare, so its place follows from the layout alone.
    if (!at(pInfo->pDisks, l.disks, pInfo->diskCount) ||
        !at(pInfo->pCaches, l.caches, pInfo->cacheCount) ||
        !at(pInfo->ports, l.ports, pInfo->portCount))
        return false;
    *pLayout = l;
    return true;
}

bool NativeBlockIsLaidOut(const ENCLOSURE_LIST *pNode, NativeLayout *pLayout) {
    // The pointer is compared before it is followed, so a record elsewhere is never read.
    return pNode->info == reinterpret_cast<const ENCLOSURE_INFO *>(pNode + 1) &&
           NativeRecordIsLaidOut(pNode->info, pLayout);
}

bool NativeBlockAppend(const ENCLOSURE_INFO *pInfo, int notReady, int id, char *pBuf, size_t cbBuf,
                       size_t *pcbUsed, ENCLOSURE_LIST *pPrev, ENCLOSURE_LIST **ppNode) {
    NativeLayout l;
    if (!NativeLayoutGet(pInfo->diskCount, pInfo->cacheCount, pInfo->portCount, &l) ||
        (pInfo->pDisks == nullptr && pInfo->diskCount > 0) ||
        (pInfo->pCaches == nullptr && pInfo->cacheCount > 0) ||
        (pInfo->ports == nullptr && pInfo->portCount > 0)) {
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    }
    // Subtracting after the first test avoids a sum that could wrap. Only l.end bytes are asked
    // for, so the last block may lack its trailing padding.
    if (cbBuf < *pcbUsed || cbBuf - *pcbUsed < l.end) return QLIBC_FAIL_AS(QLIBC_E_BUFFER, false);
    char *base = pBuf + *pcbUsed;
    auto *node = reinterpret_cast<ENCLOSURE_LIST *>(base);
    auto *info = reinterpret_cast<ENCLOSURE_INFO *>(base + sizeof(ENCLOSURE_LIST));
    memcpy(info, pInfo, sizeof(*info));
    // The byte copy brought the source's pointers along. They are cleared here and aimed into this
    // block below; further handlers of the chain are not carried over.
    info->handler.next = nullptr;
    info->pDisks = nullptr;
    info->pCaches = nullptr;
    info->ports = nullptr;
    if (pInfo->diskCount > 0) {
        info->pDisks = reinterpret_cast<int *>(base + l.disks);
        memcpy(info->pDisks, pInfo->pDisks, sizeof(int) * static_cast<size_t>(pInfo->diskCount));
    }
    if (pInfo->cacheCount > 0) {
        info->pCaches = reinterpret_cast<int *>(base + l.caches);
        memcpy(info->pCaches, pInfo->pCaches, sizeof(int) * static_cast<size_t>(pInfo->cacheCount));
    }
    if (pInfo->portCount > 0) {
        info->ports = reinterpret_cast<ENCLOSURE_PORT *>(base + l.ports);
        memcpy(info->ports, pInfo->ports,
               sizeof(ENCLOSURE_PORT) * static_cast<size_t>(pInfo->portCount));
    }
    int32_t id32 = id;
    memcpy(base + l.id, &id32, sizeof(id32));
    node->info = info;
    node->next = nullptr;
    node->notReady = notReady;
    // Linked last, so a failed append leaves the list before it unchanged.
    if (pPrev != nullptr) pPrev->next = node;
    // The advance is capped at the buffer's end: with l.end 604, a block of 608 and 604 bytes
    // left, it is 604.
    size_t block = NativeBlockSize(l);
    *pcbUsed += block < cbBuf - *pcbUsed ? block : cbBuf - *pcbUsed;
    *ppNode = node;
    return true;
}

}  // namespace drav::enclosure
