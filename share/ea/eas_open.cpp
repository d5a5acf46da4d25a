#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "drav/share_owners.h"
#include "share/ea/eas_internal.h"

using namespace drav::eas;

namespace {

// What an empty file stands for: no attributes, an empty resource fork at 82.
void FillNewHeader(DRAV_EA_HEADER *pHeader) {
    *pHeader = {};
    pHeader->magic = kMagic;
    pHeader->version = kVersion;
    memcpy(pHeader->filler, kFiller, sizeof(pHeader->filler));
    pHeader->numDescriptors = 2;
    pHeader->descriptors[0] = {kFinderInfoId, kFinderInfoOffset, kFinderInfoOnly};
    pHeader->descriptors[1] = {kResourceForkId, kFinderInfoOffset + kFinderInfoOnly, 0};
    pHeader->tag = kAttrTag;
    pHeader->dataStart = kHeaderSize;
}

// Whether the header's numbers fit a file of fileSize bytes and the layout that the
// writer rewrites: the Finder-info entry from 50, the entries from 120 up to the
// data start, the values behind them, the resource fork behind the Finder-info
// entry and inside the file.
bool HeaderFits(const DRAV_EA_HEADER &h, int fi, uint64_t fileSize) {
    const DRAV_EA_DESCRIPTOR &finderInfo = h.descriptors[fi];
    // The Finder information is read from 50, where the header ends, whatever
    // the descriptor says; the fork's start must fit its 32-bit offset.
    uint64_t forkStart = uint64_t{finderInfo.offset} + finderInfo.length;
    if (finderInfo.offset != kFinderInfoOffset || forkStart > UINT32_MAX ||
        forkStart + h.descriptors[1 - fi].length > fileSize)
        return false;
    if (finderInfo.length == kFinderInfoOnly) return true;
    uint64_t dataEnd = uint64_t{h.dataStart} + h.dataLength;
    // Each entry takes at least 12 bytes.
    uint64_t tableMin = kHeaderSize + uint64_t{h.numAttrs} * EntrySize(0);
    return h.dataStart >= tableMin && dataEnd <= forkStart;
}

// Reads the attribute table into the handle's slots: 0, or -1. A file without
// attributes has an empty table and no values.
int ReadEntries(DRAV_EA_STREAM *pStream) {
    const DRAV_EA_HEADER &h = pStream->header;
    size_t cbTable = h.dataStart - kHeaderSize;
    qlibc::MallocPtr<unsigned char> table(static_cast<unsigned char *>(malloc(cbTable + 1)));
    if (table == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (!ReadWholeAt(pStream->fd, kHeaderSize, table.get(), cbTable))
        return QLIBC_FAIL(QLIBC_E_READ);
    size_t at = 0;
    uint64_t valueAt = h.dataStart;
    for (int i = 0; i < h.numAttrs; ++i) {
        if (cbTable - at < kEntryFixed) return QLIBC_FAIL(QLIBC_E_READ);
        const unsigned char *p = table.get() + at;
        DRAV_EA_ENTRY &e = pStream->pEntries[i];
        e.offset = Get32(p);
        e.length = Get32(p + 4);
        e.flags = Get16(p + 8);
        e.nameLength = p[10];
        size_t size = EntrySize(e.nameLength);
        // The table ends at the data start, and the values lie one after the other
        // in entry order, as every write keeps them.
        if (cbTable - at < size || e.offset != valueAt) return QLIBC_FAIL(QLIBC_E_READ);
        valueAt += e.length;
        e.szName = static_cast<char *>(malloc(size_t{e.nameLength} + 1));
        if (e.szName == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
        memcpy(e.szName, p + kEntryFixed, e.nameLength);
        e.szName[e.nameLength] = '\0';
        at += size;
    }
    if (at != cbTable || valueAt != uint64_t{h.dataStart} + h.dataLength)
        return QLIBC_FAIL(QLIBC_E_READ);
    return 0;
}

}  // namespace

DRAV_EA_STREAM *DRAVEASOpen(int fd, int lockMode) {
    if (fd < 0) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    drav::EAStreamPtr stream(static_cast<DRAV_EA_STREAM *>(calloc(1, sizeof(DRAV_EA_STREAM))));
    if (stream == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    stream->fd = fd;
    stream->lockMode = DRAV_EAS_LOCK_NONE;
    if (DRAVEASLockSet(stream.get(), lockMode) != 0) return nullptr;
    off_t fileSize = lseek(fd, 0, SEEK_END);
    if (fileSize < 0) return QLIBC_FAIL_AS(QLIBC_E_READ, nullptr);
    if (fileSize == 0) {
        FillNewHeader(&stream->header);
        if (DRAVEASAllocEntry(stream.get(), 0) != 0) return nullptr;
        return stream.release();
    }
    if (EASHeaderRead(stream.get()) != 0) return nullptr;
    // Nothing read from the file drives a seek, an allocation or a copy before it
    // is known to fit the file.
    int fi = DRAVEASGetFinderInfoIndex(stream.get());
    if (!HeaderFits(stream->header, fi, static_cast<uint64_t>(fileSize)))
        return QLIBC_FAIL_AS(QLIBC_E_READ, nullptr);
    if (DRAVEASAllocEntry(stream.get(), stream->header.numAttrs) != 0) return nullptr;
    if (ReadEntries(stream.get()) != 0) return nullptr;
    return stream.release();
}
