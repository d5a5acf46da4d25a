// Helpers shared by the enclosure modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav/disk_owners.h"
#include "drav_enclosure.h"

namespace drav::enclosure {

inline constexpr const char kExpanderDir[] = "/sys/class/sas_expander/";
inline constexpr const char kIdMappingFile[] = "/tmp/sas_enclosure_id_mapping";
inline constexpr const char kSnapshotFile[] = "/tmp/.encSnapShot";
inline constexpr const char kHostAddrPath[] =
    "/sys/class/sas_host/host0/device/scsi_host/host0/host_sas_address";
inline constexpr int kPhyMapLen = 28;

// The fixed description of one enclosure model.
struct ModelTable {
    const char *szPrefix;  // compared over its whole length
    int kind;
    int isHead;
    int diskCount;
    int cacheCount;
    int portCount;
    int modelConst[4];
    int phyMap[kPhyMapLen];
    int portDirections[4];
};

// Model 1 or 2; nullptr for any other id.
const ModelTable *ModelTableGet(int modelId);

// The in-memory serialized form: each node of the block is followed by its
// record, the disk numbers, the cache numbers, the ports (aligned for their
// 64-bit field) and the 32-bit enclosure id; the next node starts at the next
// 8-byte boundary.
struct NativeLayout {
    size_t disks, caches, ports, id, end;  // offsets from the node's start
};
// The layout for these counts; false for a negative count.
bool NativeLayoutGet(int nDisks, int nCaches, int nPorts, NativeLayout *pLayout);
// Bytes from the node's start to the next node: the layout's end, rounded up.
size_t NativeBlockSize(const NativeLayout &layout);
// Whether the record's arrays and id follow it as above (an array of no
// entries may also be absent), and whether the node is followed by such a
// record; the layout's offsets in *pLayout.
bool NativeRecordIsLaidOut(const ENCLOSURE_INFO *pInfo, NativeLayout *pLayout);
bool NativeBlockIsLaidOut(const ENCLOSURE_LIST *pNode, NativeLayout *pLayout);

// The stored form: little-endian fields at fixed offsets.
inline constexpr size_t kStoredHeader = 12;
inline constexpr size_t kStoredRecord = 296;
inline constexpr size_t kStoredPort = 20;
inline void Put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put64(unsigned char *p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint32_t Get32(const unsigned char *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const unsigned char *p) {
    return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

// Writes one node with a copy of the record, its arrays and the id at *pcbUsed
// in the buffer, linking pPrev (when given) to it; false with 0x0100 when it
// does not fit, 0x0D00 for a record whose array pointer is NULL with a count.
bool NativeBlockAppend(const ENCLOSURE_INFO *pInfo, int notReady, int id, char *pBuf, size_t cbBuf,
                       size_t *pcbUsed, ENCLOSURE_LIST *pPrev, ENCLOSURE_LIST **ppNode);

}  // namespace drav::enclosure
