/*
 * Converts a serialized list, whose blocks are linked by addresses, into a stored form that uses
 * offsets and so does not depend on where it is loaded. Each entry is a header, a fixed record,
 * the disk numbers, the cache numbers, the ports and the id. The size is worked out and checked
 * for each entry before RecordStore writes it, and the total length is returned.
 */
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

namespace {

using namespace drav::enclosure;

// Writes the record and what follows it in the stored form at p.
void RecordStore(const ENCLOSURE_INFO *pInfo, int32_t id, unsigned char *p) {
    const uint32_t nDisks = static_cast<uint32_t>(pInfo->diskCount);
    const uint32_t nCaches = static_cast<uint32_t>(pInfo->cacheCount);
    const uint32_t nPorts = static_cast<uint32_t>(pInfo->portCount);
    // Offsets count from the start of the record, not of the entry. With 12 disks and 2 caches,
    // the caches begin at kStoredRecord + 48 and the ports at kStoredRecord + 56.
    const uint32_t disksAt = kStoredRecord;
    const uint32_t cachesAt = disksAt + 4 * nDisks;
    const uint32_t portsAt = cachesAt + 4 * nCaches;
    Put32(p + 0, static_cast<uint32_t>(pInfo->isHead));
    Put32(p + 4, static_cast<uint32_t>(pInfo->kind));
    Put32(p + 8, static_cast<uint32_t>(pInfo->modelConst1));
    Put32(p + 12, static_cast<uint32_t>(pInfo->modelConst3));
    Put32(p + 16, nDisks);
    Put32(p + 20, nPorts);
    Put64(p + 24, pInfo->ullSasAddr);
    memcpy(p + 32, pInfo->szModel, 64);
    Put32(p + 96, static_cast<uint32_t>(pInfo->modelConst4));
    Put32(p + 100, static_cast<uint32_t>(pInfo->modelConst2));
    // Offset 0 marks an absent array; a real one cannot begin there, as the record itself does.
    Put32(p + 104, pInfo->pDisks != nullptr ? disksAt : 0);
    Put32(p + 108, nCaches);
    Put32(p + 112, pInfo->pCaches != nullptr ? cachesAt : 0);
    Put32(p + 116, static_cast<uint32_t>(pInfo->handler.valid));
    Put64(p + 120, pInfo->handler.ullSasAddr);
    memcpy(p + 128, pInfo->handler.szSesNode, 32);
    memcpy(p + 160, pInfo->handler.szExpander, 64);
    memcpy(p + 224, pInfo->handler.szModel, 64);
    Put32(p + 288, 0);
    Put32(p + 292, pInfo->ports != nullptr ? portsAt : 0);
    for (uint32_t i = 0; i < nDisks; i++)
        Put32(p + disksAt + 4 * i, static_cast<uint32_t>(pInfo->pDisks[i]));
    for (uint32_t i = 0; i < nCaches; i++)
        Put32(p + cachesAt + 4 * i, static_cast<uint32_t>(pInfo->pCaches[i]));
    for (uint32_t i = 0; i < nPorts; i++) {
        const ENCLOSURE_PORT &port = pInfo->ports[i];
        // Port fields are packed without padding: the 8-byte address begins at 4, right behind the
        // 4-byte port number.
        unsigned char *q = p + portsAt + kStoredPort * i;
        Put32(q, static_cast<uint32_t>(port.remotePort));
        Put64(q + 4, port.ullRemoteSasAddr);
        Put32(q + 12, static_cast<uint32_t>(port.valid));
        Put32(q + 16, static_cast<uint32_t>(port.direction));
    }
    // The id closes the entry, directly behind the last port.
    Put32(p + portsAt + kStoredPort * nPorts, static_cast<uint32_t>(id));
}

}  // namespace

int EnclosureListSerializedToOffsets(const ENCLOSURE_LIST *pSerialized, void *pStored,
                                     int cbStored) {
    if (!QLIBC_CHECK_ARG(pStored != nullptr, "((void *)0) != pStored") ||
        !QLIBC_CHECK_ARG(cbStored > 0, "0 < cbStored") ||
        !QLIBC_CHECK_ARG(EnclosureSerializedListIsValid(pSerialized) == 1,
                         "EnclosureSerializedListIsValid(pSerialized)"))
        return -1;
    auto *out = static_cast<unsigned char *>(pStored);
    memset(out, 0, static_cast<size_t>(cbStored));
    size_t pos = 0;
    for (const ENCLOSURE_LIST *node = pSerialized; node != nullptr; node = node->next) {
        const ENCLOSURE_INFO *info = node->info;
        // Must agree with the offsets in RecordStore. With 12 disks, no caches and 3 ports, 48
        // bytes of numbers and three stored ports follow the record, and the final 4 bytes hold
        // the id.
        size_t size = kStoredHeader + kStoredRecord +
                      4 * static_cast<size_t>(info->diskCount + info->cacheCount) +
                      kStoredPort * static_cast<size_t>(info->portCount) + 4;
        // pos grows only by sizes that passed this test, so it stays within cbStored and the
        // subtraction cannot wrap.
        if (static_cast<size_t>(cbStored) - pos < size) return QLIBC_FAIL(QLIBC_E_BUFFER);
        int id = 0;
        (void)EnclosureSerializedIdGet(info, &id);
        Put32(out + pos, static_cast<uint32_t>(kStoredHeader));
        // Distance from this entry's start to the next one; 0 ends the chain.
        Put32(out + pos + 4, node->next != nullptr ? static_cast<uint32_t>(size) : 0);
        Put32(out + pos + 8, static_cast<uint32_t>(node->notReady));
        RecordStore(info, id, out + pos + kStoredHeader);
        pos += size;
    }
    return static_cast<int>(pos);
}
