// What the attribute stream modules share: the layout's constants, big-endian
// numbers and whole reads and writes on the caller's descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

#include "core/cxx/io.h"
#include "core/cxx/log.h"
#include "drav_share.h"

// Reads the header of a non-empty file into the handle: 0, or -1 (0x0A00).
int EASHeaderRead(DRAV_EA_STREAM *pStream);

namespace drav::eas {

inline constexpr uint32_t kMagic = 0x00051607;
inline constexpr uint32_t kVersion = 0x00020000;
inline constexpr char kFiller[] = "Mac OS X        ";
inline constexpr uint32_t kAttrTag = 0x41545452;  // "ATTR"
inline constexpr uint32_t kFinderInfoId = 9;
inline constexpr uint32_t kResourceForkId = 2;
inline constexpr uint32_t kFinderInfoOffset = 50;
inline constexpr uint32_t kFinderInfoOnly = 32;  // the length of a file without attributes
inline constexpr size_t kPlainSize = 82;         // the header up to the attribute header
inline constexpr size_t kAttrHeaderSize = 38;    // padding and attribute header
inline constexpr uint32_t kHeaderSize = 120;     // where the first entry begins
inline constexpr size_t kDescriptorSize = 12;    // an entry descriptor: id, offset, length
inline constexpr uint32_t kEntryFixed = 11;      // offset, length, flags, name length
inline constexpr int kSlotStep = 5;

// The bytes an entry takes on disk for a name length counting its NUL.
constexpr uint32_t EntrySize(uint32_t nameLength) {
    return (nameLength + 14) & ~3u;
}

// A handle whose descriptor can be used.
inline bool Usable(const DRAV_EA_STREAM *pStream) {
    return pStream != nullptr && pStream->fd >= 0;
}

inline uint32_t Get32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint16_t Get16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline void Put32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline void Put16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// Exactly n bytes at an offset of the file (qlibc::ReadExactly after a seek);
// false when the seek or the read fails or the file ends first.
bool ReadWholeAt(int fd, uint64_t offset, void *pBuf, size_t n);

}  // namespace drav::eas
