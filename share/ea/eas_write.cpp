#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/owners.h"
#include "share/ea/eas_internal.h"

using namespace drav::eas;

namespace {

using Bytes = qlibc::MallocPtr<unsigned char>;

// A buffer of n bytes (one at least, so that an empty data area has one too).
unsigned char *Alloc(uint64_t n) {
    return static_cast<unsigned char *>(malloc(n > 0 ? static_cast<size_t>(n) : 1));
}

// The rest of every write: the resource fork behind the new data area, header
// and table, the values, then the sync. The value size, or -1.
int Finish(DRAV_EA_STREAM *pStream, const unsigned char *pData, uint32_t cbValue) {
    // The fork still begins where the Finder-info entry of the old header ends.
    uint32_t forkStart = 0, forkLength = 0;
    if (DRAVEASRForkInfoGet(pStream, &forkStart, &forkLength) != 0) return -1;
    const DRAV_EA_HEADER &h = pStream->header;
    if (DRAVEASMoveRFork(pStream, h.dataStart + h.dataLength, forkStart, forkLength) != 0)
        return -1;
    if (DRAVEASWriteHeader(pStream) != 0) return -1;
    // The table ends at the data start: the values follow at the file's position.
    if (!qlibc::WriteAll(pStream->fd, pData, h.dataLength)) return QLIBC_FAIL(QLIBC_E_WRITE);
    if (DRAVEASFlush(pStream) != 0) return -1;
    return static_cast<int>(cbValue);
}

int Add(DRAV_EA_STREAM *pStream, const char *szName, const void *pValue, uint32_t cbValue,
        uint32_t position, int flags) {
    if (flags & DRAV_EAS_NOCREATE) {
        errno = ENOENT;
        return -1;
    }
    DRAV_EA_HEADER &h = pStream->header;
    if (h.numAttrs == UINT16_MAX) return QLIBC_FAIL(QLIBC_E_BUFFER);
    const auto nameLength = static_cast<uint8_t>(strlen(szName) + 1);
    const uint32_t size = EntrySize(nameLength);
    const uint64_t valueLength = uint64_t{position} + cbValue;
    const uint64_t dataLength = h.dataLength + valueLength;
    // The table grows by the entry and pushes the data area down by as much; the
    // file's numbers are 32-bit.
    if (uint64_t{h.dataStart} + size + dataLength > UINT32_MAX) return QLIBC_FAIL(QLIBC_E_BUFFER);

    // Everything that can fail comes before the handle changes.
    Bytes data(Alloc(dataLength));
    if (data == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (h.numAttrs > 0 && !ReadWholeAt(pStream->fd, h.dataStart, data.get(), h.dataLength))
        return QLIBC_FAIL(QLIBC_E_READ);
    memset(data.get() + h.dataLength, 0, position);
    if (cbValue > 0) memcpy(data.get() + h.dataLength + position, pValue, cbValue);
    qlibc::MallocPtr<char> name(strdup(szName));
    if (name == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (h.numAttrs >= pStream->cSlots && DRAVEASAllocEntry(pStream, 0) != 0) return -1;

    for (int i = 0; i < h.numAttrs; ++i) pStream->pEntries[i].offset += size;
    DRAV_EA_ENTRY &e = pStream->pEntries[h.numAttrs];
    e.offset = (h.numAttrs > 0 ? h.dataStart + h.dataLength : kHeaderSize) + size;
    e.length = static_cast<uint32_t>(valueLength);
    e.flags = 0;
    e.nameLength = nameLength;
    e.szName = name.release();
    h.numAttrs = static_cast<uint16_t>(h.numAttrs + 1);
    h.dataStart += size;
    h.dataLength = static_cast<uint32_t>(dataLength);
    return Finish(pStream, data.get(), cbValue);
}

int Change(DRAV_EA_STREAM *pStream, int index, const void *pValue, uint32_t cbValue,
           uint32_t position, int flags) {
    if (!(flags & DRAV_EAS_REPLACE)) {
        errno = EEXIST;
        return cbValue == 0 ? 0 : -1;
    }
    DRAV_EA_HEADER &h = pStream->header;
    const uint32_t oldLength = pStream->pEntries[index].length;
    const uint64_t reach = uint64_t{position} + cbValue;
    // A value is never shortened; writing past its end grows it with zeros between.
    const uint64_t growth = reach > oldLength ? reach - oldLength : 0;
    if (uint64_t{h.dataStart} + h.dataLength + growth > UINT32_MAX)
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    Bytes data(Alloc(h.dataLength + growth));
    if (data == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // The entry moves to the end of the table and its value to the end of the data.
    if (DRAVEASUpdateEntry(pStream, static_cast<uint16_t>(index), data.get(), h.dataLength, 0) != 0)
        return -1;
    unsigned char *value = data.get() + (h.dataLength - oldLength);
    if (growth > 0) {
        memset(data.get() + h.dataLength, 0, static_cast<size_t>(growth));
        pStream->pEntries[h.numAttrs - 1].length = static_cast<uint32_t>(reach);
        h.dataLength += static_cast<uint32_t>(growth);
    }
    if (cbValue > 0) memcpy(value + position, pValue, cbValue);
    return Finish(pStream, data.get(), cbValue);
}

}  // namespace

int DRAVEASWrite(DRAV_EA_STREAM *pStream, const char *szName, const void *pValue, uint32_t cbValue,
                 uint32_t position, int flags) {
    if (!Usable(pStream) || szName == nullptr || (pValue == nullptr && cbValue != 0))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // The name's length byte counts its NUL: a longer name can have no entry.
    if (strlen(szName) + 1 > UINT8_MAX) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (pStream->lockMode != DRAV_EAS_LOCK_WRITE) return QLIBC_FAIL(QLIBC_E_ACCESS);
    // The call gives the size back as an int.
    if (cbValue > INT_MAX) return QLIBC_FAIL(QLIBC_E_BUFFER);
    int index = DRAVEASSearch(pStream, szName);
    if (index >= 0) return Change(pStream, index, pValue, cbValue, position, flags);
    if (QLIBCErrGet() != QLIBC_E_NOTFOUND) return -1;
    return Add(pStream, szName, pValue, cbValue, position, flags);
}
