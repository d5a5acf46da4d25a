#include <cstdlib>
#include <cstring>

#include "share/ea/eas_internal.h"

using namespace drav::eas;

int DRAVEASUpdateEntry(DRAV_EA_STREAM *pStream, uint16_t index, void *pBuf, uint32_t cbBuf,
                       int blRemove) {
    if (!Usable(pStream) || pBuf == nullptr || index >= pStream->header.numAttrs)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_EA_HEADER &h = pStream->header;
    DRAV_EA_ENTRY *entries = pStream->pEntries;
    const uint32_t offset = entries[index].offset;
    const uint32_t length = entries[index].length;
    const uint64_t dataEnd = uint64_t{h.dataStart} + h.dataLength;
    // A handle whose value lies outside its data area is not one that open made.
    if (offset < h.dataStart || uint64_t{offset} + length > dataEnd)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (cbBuf < (blRemove ? h.dataLength - length : h.dataLength))
        return QLIBC_FAIL(QLIBC_E_BUFFER);

    // Read first, so that a failed read leaves the handle as it was: the values
    // before the entry's, those after it, and for a kept entry its own at the end.
    auto *buf = static_cast<unsigned char *>(pBuf);
    size_t before = offset - h.dataStart;
    size_t after = static_cast<size_t>(dataEnd - offset - length);
    if (!ReadWholeAt(pStream->fd, h.dataStart, buf, before) ||
        !ReadWholeAt(pStream->fd, uint64_t{offset} + length, buf + before, after))
        return QLIBC_FAIL(QLIBC_E_READ);
    if (!blRemove && !ReadWholeAt(pStream->fd, offset, buf + before + after, length))
        return QLIBC_FAIL(QLIBC_E_READ);

    const int last = h.numAttrs - 1;
    if (index != last) {
        // The entry goes to the last slot; the values of the slots that move up
        // will move up by its value's length.
        DRAV_EA_ENTRY moved = entries[index];
        memmove(entries + index, entries + index + 1,
                static_cast<size_t>(last - index) * sizeof(DRAV_EA_ENTRY));
        entries[last] = moved;
        for (int i = index; i < last; ++i) entries[i].offset -= length;
    }
    if (blRemove) {
        // The table loses the entry's bytes, so every value moves up by them.
        const uint32_t size = EntrySize(entries[last].nameLength);
        for (int i = 0; i <= last; ++i) entries[i].offset -= size;
        h.numAttrs = static_cast<uint16_t>(last);
        h.dataStart = entries[0].offset;
        h.dataLength -= length;
        free(entries[last].szName);
        entries[last] = {};
        return 0;
    }
    if (index != last) entries[last].offset = entries[last - 1].offset + entries[last - 1].length;
    return 0;
}
