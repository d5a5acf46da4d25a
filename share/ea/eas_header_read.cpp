/*
 * Decodes the big-endian header into the handle in two reads, since a file without attributes may
 * end after the first 82 bytes. Values are only decoded here; DRAVEASOpen checks them against the
 * file size afterwards.
 */
#include <cstring>

#include "share/ea/eas_internal.h"

using namespace drav::eas;

int EASHeaderRead(DRAV_EA_STREAM *pStream) {
    unsigned char image[kHeaderSize];
    if (!ReadWholeAt(pStream->fd, 0, image, kPlainSize)) return QLIBC_FAIL(QLIBC_E_READ);
    DRAV_EA_HEADER &h = pStream->header;
    h.magic = Get32(image);
    h.version = Get32(image + 4);
    memcpy(h.filler, image + 8, sizeof(h.filler));
    h.numDescriptors = Get16(image + 24);
    for (int i = 0; i < 2; ++i) {
        // The descriptors lie at 26 and 38, so the second ends at 50, where the Finder information
        // starts.
        const unsigned char *d = image + 26 + 12 * i;
        h.descriptors[i] = {Get32(d), Get32(d + 4), Get32(d + 8)};
    }
    memcpy(h.finderInfo, image + 50, sizeof(h.finderInfo));
    int fi = DRAVEASGetFinderInfoIndex(pStream);
    if (fi < 0) return -1;
    if (h.descriptors[fi].length == kFinderInfoOnly) {
        // A plain AppleDouble file: Finder information and a resource fork only.
        h.tag = kAttrTag;
        // With the data start at 120, ReadEntries computes a table of 0 bytes.
        h.dataStart = kHeaderSize;
        h.dataLength = 0;
        h.numAttrs = 0;
        return 0;
    }
    // Continues at 82, where the first read left the file position, and ends at 120.
    if (!qlibc::ReadExactly(pStream->fd, image + kPlainSize, kAttrHeaderSize))
        return QLIBC_FAIL(QLIBC_E_READ);
    memcpy(h.padding, image + 82, sizeof(h.padding));
    h.tag = Get32(image + 84);
    h.debugTag = Get32(image + 88);
    h.totalSize = Get32(image + 92);
    h.dataStart = Get32(image + 96);
    h.dataLength = Get32(image + 100);
    memcpy(h.reserved, image + 104, sizeof(h.reserved));
    h.flags = Get16(image + 116);
    h.numAttrs = Get16(image + 118);
    return 0;
}
