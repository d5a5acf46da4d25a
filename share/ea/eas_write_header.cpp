/*
 * Writes the header and entry table of an extended-attribute stream at the start of its file. The
 * descriptors and total size are first settled in the handle itself, then the header is encoded
 * into a fixed image and the entries are packed behind it through a small buffer. No values are
 * written: the file position left at the table's end is where the caller goes on with the data
 * area.
 */
#include <unistd.h>

#include <cstring>
#include <utility>

#include "share/ea/eas_internal.h"

using namespace drav::eas;

namespace {

constexpr size_t kTableChunk = 1024;

// The header image as the file holds it.
void Encode(const DRAV_EA_HEADER &h, unsigned char *image) {
    memset(image, 0, kHeaderSize);
    Put32(image, h.magic);
    Put32(image + 4, h.version);
    memcpy(image + 8, h.filler, sizeof(h.filler));
    Put16(image + 24, h.numDescriptors);
    for (int i = 0; i < 2; ++i) {
        // Descriptors are 12 bytes each and packed without alignment: the second starts at 26 + 12
        // = 38 and ends at 50, where finderInfo begins.
        unsigned char *d = image + 26 + 12 * i;
        Put32(d, h.descriptors[i].id);
        Put32(d + 4, h.descriptors[i].offset);
        Put32(d + 8, h.descriptors[i].length);
    }
    memcpy(image + 50, h.finderInfo, sizeof(h.finderInfo));
    memcpy(image + 82, h.padding, sizeof(h.padding));
    Put32(image + 84, h.tag);
    Put32(image + 88, h.debugTag);
    Put32(image + 92, h.totalSize);
    Put32(image + 96, h.dataStart);
    Put32(image + 100, h.dataLength);
    memcpy(image + 104, h.reserved, sizeof(h.reserved));
    Put16(image + 116, h.flags);
    Put16(image + 118, h.numAttrs);
}

}  // namespace

int DRAVEASWriteHeader(DRAV_EA_STREAM *pStream) {
    if (!Usable(pStream)) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_EA_HEADER &h = pStream->header;
    int fi = DRAVEASGetFinderInfoIndex(pStream);
    if (fi < 0) return QLIBC_FAIL(QLIBC_E_WRITE);
    // The Finder-info descriptor is always written first.
    if (fi == 1) std::swap(h.descriptors[0], h.descriptors[1]);
    // The Finder-info region spans everything from its offset to the end of the values, and the
    // resource fork follows at once. With dataStart 200, dataLength 40 and a Finder-info offset of
    // 50, end is 240 and the length 190. The fork's old offset is lost here, so a caller that has
    // to move the fork must read it beforehand.
    uint32_t end = h.dataStart + h.dataLength;
    h.descriptors[0].length = end - h.descriptors[0].offset;
    h.descriptors[1].offset = end;
    h.totalSize = end;
    unsigned char image[kHeaderSize];
    Encode(h, image);
    if (lseek(pStream->fd, 0, SEEK_SET) != 0 || !qlibc::WriteAll(pStream->fd, image, sizeof(image)))
        return QLIBC_FAIL(QLIBC_E_WRITE);
    unsigned char chunk[kTableChunk] = {};
    size_t used = 0;
    for (int i = 0; i < h.numAttrs; ++i) {
        const DRAV_EA_ENTRY &e = pStream->pEntries[i];
        size_t size = EntrySize(e.nameLength);
        // An entry is never split over two chunks. Clearing the buffer after a flush keeps the
        // padding behind each name zero.
        if (size > sizeof(chunk) - used) {
            if (!qlibc::WriteAll(pStream->fd, chunk, used)) return QLIBC_FAIL(QLIBC_E_WRITE);
            memset(chunk, 0, sizeof(chunk));
            used = 0;
        }
        unsigned char *p = chunk + used;
        Put32(p, e.offset);
        Put32(p + 4, e.length);
        Put16(p + 8, e.flags);
        p[10] = e.nameLength;
        if (e.szName != nullptr) memcpy(p + kEntryFixed, e.szName, e.nameLength);
        used += size;
    }
    if (!qlibc::WriteAll(pStream->fd, chunk, used)) return QLIBC_FAIL(QLIBC_E_WRITE);
    return 0;
}
