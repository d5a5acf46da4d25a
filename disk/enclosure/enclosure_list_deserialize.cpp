/*
 * Turns the stored form of an enclosure list into linked in-memory nodes inside one allocation. It
 * walks the blocks twice: the first pass checks each one with StoredBlockParse and adds up the
 * memory needed, the second decodes the fields into temporary arrays and has NativeBlockAppend
 * copy them into place. The second pass ignores the results of its checks because it reads the
 * same bytes that passed before, so they must not change during the call.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/enclosure/enclosure_internal.h"

namespace {

using namespace drav::enclosure;

// One stored block, checked against its layout and the bytes there are.
struct StoredBlock {
    int nDisks, nCaches, nPorts;
    size_t size;  // of the whole block
    // True when the block's next offset is 0.
    bool last;
};

bool StoredBlockParse(const unsigned char *p, size_t avail, StoredBlock *pBlock) {
    // The fixed part, 12 + 296 = 308 bytes, must be there before its fields are read. The first
    // field has to equal the header's length, which puts the record right behind it.
    if (avail < kStoredHeader + kStoredRecord || Get32(p) != kStoredHeader) return false;
    const unsigned char *r = p + kStoredHeader;
    uint32_t nDisks = Get32(r + 16), nPorts = Get32(r + 20), nCaches = Get32(r + 108);
    NativeLayout l;  // bounds the counts
    // The OR has its top bit set if any count has, which the casts would make negative.
    // NativeLayoutGet then refuses counts above 65536, so the 32-bit sums below cannot wrap.
    if ((nDisks | nCaches | nPorts) > 0x7fffffff ||
        !NativeLayoutGet(static_cast<int>(nDisks), static_cast<int>(nCaches),
                         static_cast<int>(nPorts), &l))
        return false;
    const uint32_t disksAt = kStoredRecord, cachesAt = disksAt + 4 * nDisks,
                   portsAt = cachesAt + 4 * nCaches;
    // Each array right behind the one before it; one of no entries may be absent (0).
    auto at = [](uint32_t off, uint32_t want, uint32_t count) {
        return off == want || (off == 0 && count == 0);
    };
    if (!at(Get32(r + 104), disksAt, nDisks) || !at(Get32(r + 112), cachesAt, nCaches) ||
        !at(Get32(r + 292), portsAt, nPorts))
        return false;
    // With 12 disks, no caches and 4 ports, the ports start at 296 + 48 = 344 and the block takes
    // 12 + 344 + 80 + 4 = 440 bytes.
    size_t size = kStoredHeader + portsAt + kStoredPort * nPorts + 4;
    uint32_t next = Get32(p + 4);
    // A next offset other than 0 must be exactly this block's size, so blocks touch and each step
    // of the walk moves forward.
    if (size > avail || (next != 0 && next != size)) return false;
    *pBlock = {static_cast<int>(nDisks), static_cast<int>(nCaches), static_cast<int>(nPorts), size,
               next == 0};
    return true;
}

void TextLoad(char *szDst, const unsigned char *pSrc, size_t cb) {
    memcpy(szDst, pSrc, cb);
    szDst[cb - 1] = '\0';  // a stored text that fills its field still ends
}

}  // namespace

int EnclosureListDeserialize(const void *pStored, int cbStored, ENCLOSURE_LIST **ppSerialized) {
    if (!QLIBC_CHECK_ARG(pStored != nullptr, "((void *)0) != pStored") ||
        !QLIBC_CHECK_ARG(cbStored > 0, "0 < cbStored") ||
        !QLIBC_CHECK_ARG(ppSerialized != nullptr, "((void *)0) != ppSerialized"))
        return -1;
    const auto *in = static_cast<const unsigned char *>(pStored);
    const size_t cb = static_cast<size_t>(cbStored);
    // The offsets are checked against the bytes there are before anything is read.
    size_t native = 0;
    for (size_t pos = 0;;) {
        StoredBlock b;
        // cb - pos cannot go below 0, as no accepted block is larger than the bytes left. A final
        // block that still names a successor leaves 0 bytes and is refused here.
        if (!StoredBlockParse(in + pos, cb - pos, &b)) return QLIBC_FAIL(QLIBC_E_PARAM);
        NativeLayout l;
        (void)NativeLayoutGet(b.nDisks, b.nCaches, b.nPorts, &l);
        // Counts in-memory sizes, which differ from the stored ones through padding and the
        // structs' own sizes.
        native += NativeBlockSize(l);
        if (b.last) break;
        pos += b.size;
    }
    // native is the sum of the same block sizes that NativeBlockAppend advances by, so the appends
    // below have room.
    char *buf = static_cast<char *>(calloc(1, native));
    if (buf == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    size_t used = 0;
    // Handed to the append twice: the old tail gets its link, then the new node takes its place.
    ENCLOSURE_LIST *prev = nullptr;
    for (size_t pos = 0;;) {
        StoredBlock b;
        (void)StoredBlockParse(in + pos, cb - pos, &b);
        const unsigned char *r = in + pos + kStoredHeader;
        // Decoded value by value into temporaries, since the stored integers have a fixed byte
        // order and a stored port is 20 packed bytes.
        std::vector<int> disks(static_cast<size_t>(b.nDisks)),
            caches(static_cast<size_t>(b.nCaches));
        std::vector<ENCLOSURE_PORT> ports(static_cast<size_t>(b.nPorts));
        const unsigned char *q = r + kStoredRecord;
        // q runs through disks, caches and ports without a break and then stands at the id,
        // relying on the adjacency checked in StoredBlockParse.
        for (int &d : disks) d = static_cast<int>(Get32(q)), q += 4;
        for (int &c : caches) c = static_cast<int>(Get32(q)), q += 4;
        for (ENCLOSURE_PORT &port : ports) {
            port.remotePort = static_cast<int32_t>(Get32(q));
            port.ullRemoteSasAddr = Get64(q + 4);
            port.valid = static_cast<int32_t>(Get32(q + 12));
            port.direction = static_cast<int32_t>(Get32(q + 16));
            q += kStoredPort;
        }
        int id = static_cast<int>(Get32(q));
        ENCLOSURE_INFO info = {};
        info.isHead = static_cast<int32_t>(Get32(r + 0));
        info.kind = static_cast<int32_t>(Get32(r + 4));
        // The offsets do not follow the constants' numbers: 1 and 3 are at 8 and 12, 4 and 2 at 96
        // and 100.
        info.modelConst1 = static_cast<int32_t>(Get32(r + 8));
        info.modelConst3 = static_cast<int32_t>(Get32(r + 12));
        info.diskCount = b.nDisks;
        info.portCount = b.nPorts;
        info.ullSasAddr = Get64(r + 24);
        TextLoad(info.szModel, r + 32, sizeof(info.szModel));
        info.modelConst4 = static_cast<int32_t>(Get32(r + 96));
        info.modelConst2 = static_cast<int32_t>(Get32(r + 100));
        // This and the other two array pointers lead into vectors that end with this turn; the
        // append copies their contents.
        info.pDisks = disks.data();
        info.cacheCount = b.nCaches;
        info.pCaches = caches.data();
        info.handler.valid = static_cast<int32_t>(Get32(r + 116));
        info.handler.ullSasAddr = Get64(r + 120);
        TextLoad(info.handler.szSesNode, r + 128, sizeof(info.handler.szSesNode));
        TextLoad(info.handler.szExpander, r + 160, sizeof(info.handler.szExpander));
        TextLoad(info.handler.szModel, r + 224, sizeof(info.handler.szModel));
        info.ports = ports.data();
        (void)NativeBlockAppend(&info, static_cast<int>(Get32(in + pos + 8)), id, buf, native,
                                &used, prev, &prev);
        if (b.last) break;
        pos += b.size;
    }
    *ppSerialized = reinterpret_cast<ENCLOSURE_LIST *>(buf);
    // The first node lies at the start of buf, so the list is released as one allocation through
    // its head.
    return 0;
}
