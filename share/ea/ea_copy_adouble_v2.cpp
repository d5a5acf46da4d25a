/*
 * Converts an AppleDouble side file into a compact layout: header, descriptors of the Finder
 * information and the resource fork, then the two bodies. CopyAdoubleV2 settles mode, name and
 * version, opens the destination through its walked directory and hands both descriptors to
 * Convert. Convert never seeks in the destination, so the order of its writes is what puts each
 * part at the offset its descriptor promises. A conversion that fails has its destination unlinked
 * again.
 */
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "share/ea/ea_internal.h"
#include "share/ea/eas_internal.h"

namespace {

using drav::eas::Get16;
using drav::eas::Get32;
using drav::eas::kDescriptorSize;
using drav::eas::Put16;
using drav::eas::Put32;

constexpr size_t kHeader = 26;
constexpr size_t kChunk = 16384;
constexpr uint32_t kVersion1 = 0x00010000;
// Has to equal the sum of what Convert writes before the fork: 26 bytes of header, two descriptors
// of 12 and 32 of Finder information, 26 + 24 + 32 = 82.
constexpr uint32_t kForkOffset = 82;
constexpr char kBlank[] = "This resource fork intentionally left blank   ";
constexpr size_t kBlankAt = 16;

int ReadFault() {
    return errno == EIO ? -13 : -5;
}
int WriteFault() {
    return errno == EIO ? -13 : errno == ENOSPC ? -9 : -5;
}

// -32 for the custom-icon file, -33 for a name that FAT forbids, else 0.
int CheckName(const char *szDest) {
    // The name is judged without its first two characters, the "._" prefix of an AppleDouble file:
    // "._a:b" is checked as "a:b" and gives -33. A name of two characters or fewer becomes empty
    // and passes.
    std::string name(drav::ea::LastPart(szDest));
    name = name.size() > 2 ? name.substr(2) : "";
    // Must come before the loop: '\r' is itself reserved, so the icon file would otherwise give
    // -33 instead of -32.
    if (strcasecmp(name.c_str(), "Icon\r") == 0) return -32;
    for (char c : name)
        if (drav::ea::IsFatReserved(c)) return -33;
    return 0;
}

// The Finder-information and resource-fork offsets of the source (defaults
// where it names none or cannot be read).
void EntryOffsets(int fd, uint32_t *pFinder, uint32_t *pFork) {
    *pFinder = drav::eas::kFinderInfoOffset;
    *pFork = kForkOffset;
    unsigned char head[kHeader];
    if (!drav::eas::ReadWholeAt(fd, 0, head, sizeof(head))) {
        QLIBC_LOG(LOG_ERR, "(%s) failed to read, reason=%s.\n", "EAGetEntriesBuf", strerror(errno));
        return;
    }
    // The count is 16 bits wide, so a damaged file can ask for at most 65535 descriptors here,
    // under 1 MiB. The read below relies on the position standing right behind the header.
    std::vector<unsigned char> d(Get16(head + 24) * kDescriptorSize);
    if (!qlibc::ReadExactly(fd, d.data(), d.size())) {
        QLIBC_LOG(LOG_ERR, "(%s) failed to read, reason=%s.\n", "EAGetEntriesBuf", strerror(errno));
        return;
    }
    // When an id occurs more than once, the last descriptor wins.
    for (size_t at = 0; at < d.size(); at += kDescriptorSize) {
        if (Get32(&d[at]) == drav::eas::kFinderInfoId) *pFinder = Get32(&d[at + 4]);
        if (Get32(&d[at]) == drav::eas::kResourceForkId) *pFork = Get32(&d[at + 4]);
    }
}

// A fork that only says it was left blank counts as empty.
bool BlankFork(int fd, uint32_t offset, uint32_t length) {
    // The text ends 16 + 46 = 62 bytes into the fork, so a fork of that length or less is never
    // compared and keeps its length.
    if (length <= 62) return false;
    char text[sizeof(kBlank) - 1];
    // A failed read also gives false: the fork is then treated as real data.
    return drav::eas::ReadWholeAt(fd, offset + kBlankAt, text, sizeof(text)) &&
           memcmp(text, kBlank, sizeof(text)) == 0;
}

// n bytes of src from offset on to dst's position, in chunks; a read of 0 ends early.
int CopyPart(int src, int dst, uint32_t offset, uint32_t n, const char *szSrc, const char *szDst) {
    if (lseek(src, offset, SEEK_SET) < 0) return -13;
    std::vector<char> buf(kChunk);
    while (n > 0) {
        // A part of 20000 bytes goes as 16384 and then 3616.
        size_t want = n < kChunk ? n : kChunk;
        ssize_t got = qlibc::ReadUpTo(src, buf.data(), want);
        if (got < 0) {
            QLIBC_LOG(LOG_ERR, "(%s) failed to read %s, cRead=%d, cToRead=%d, reason=%s.\n",
                      "EACopyAdoubleV2", szSrc, static_cast<int>(got), static_cast<int>(want),
                      strerror(errno));
            return ReadFault();
        }
        if (got == 0) break;
        if (!qlibc::WriteAll(dst, buf.data(), static_cast<size_t>(got))) {
            QLIBC_LOG(LOG_ERR, "(%s) failed to write %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                      strerror(errno));
            return WriteFault();
        }
        // Cannot wrap below zero, since got is at most want and want at most n.
        n -= static_cast<uint32_t>(got);
    }
    return 0;
}

// The conversion into the two-entry form, the destination open as dst.
int Convert(int src, int dst, const char *szSrc, const char *szDst) {
    unsigned char head[kHeader];
    if (!drav::eas::ReadWholeAt(src, 0, head, sizeof(head))) {
        QLIBC_LOG(LOG_ERR, "(%s) failed to read %s, reason=%s.\n", "EACopyAdoubleV2", szSrc,
                  strerror(errno));
        return ReadFault();
    }
    uint16_t count = Get16(head + 24);
    std::vector<unsigned char> d(count * kDescriptorSize);
    if (!qlibc::ReadExactly(src, d.data(), d.size())) return ReadFault();
    bool known = false;
    for (size_t at = 0; at < d.size(); at += kDescriptorSize) {
        uint32_t id = Get32(&d[at]);
        known = known || id == drav::eas::kFinderInfoId || id == drav::eas::kResourceForkId;
    }
    // Sources that name either entry pass only with 2 or 13 descriptors; a count of 5 gives -5
    // before a byte is written.
    if (known && count != 2 && count != 13) return -5;
    // The source's header is reused: only version and count change, the magic and the bytes
    // between are carried over.
    Put32(head + 4, drav::eas::kVersion);
    Put16(head + 24, 2);
    if (!qlibc::WriteAll(dst, head, sizeof(head))) {
        QLIBC_LOG(LOG_ERR, "(%s) failed to write to %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                  strerror(errno));
        return WriteFault();
    }
    uint32_t forkLength = 0;
    for (size_t at = 0; at < d.size(); at += kDescriptorSize) {
        uint32_t id = Get32(&d[at]);
        unsigned char out[kDescriptorSize];
        if (id == drav::eas::kFinderInfoId) {
            Put32(out, id);
            Put32(out + 4, drav::eas::kFinderInfoOffset);
            Put32(out + 8, drav::eas::kFinderInfoOnly);
        } else if (id == drav::eas::kResourceForkId) {
            uint32_t length = Get32(&d[at + 8]);
            // The length is settled before the descriptor is written, and the same value later
            // limits the copy, so a blank fork is both declared and copied as 0 bytes.
            forkLength = BlankFork(src, Get32(&d[at + 4]), length) ? 0 : length;
            Put32(out, id);
            Put32(out + 4, kForkOffset);
            Put32(out + 8, forkLength);
        } else {
            continue;
        }
        if (!qlibc::WriteAll(dst, out, sizeof(out))) return WriteFault();
    }
    uint32_t finderAt = 0, forkAt = 0;
    // This moves the source's position, as BlankFork does; CopyPart seeks before it reads, so that
    // does no harm.
    EntryOffsets(src, &finderAt, &forkAt);
    // Finder information first, then the fork: the destination stands just behind the descriptors,
    // at 26 + 24 = 50, and the fork belongs at 82.
    int r = CopyPart(src, dst, finderAt, drav::eas::kFinderInfoOnly, szSrc, szDst);
    if (r == 0) r = CopyPart(src, dst, forkAt, forkLength, szSrc, szDst);
    // Set on the descriptor, because the mode given at creation is subject to the umask.
    if (r == 0 && fchmod(dst, 0777) != 0) r = errno == EIO ? -13 : -14;
    return r;
}

}  // namespace

int drav::ea::CopyAdoubleV2(const char *szSrc, const char *szDst, int mode, bool dropLink) {
    // Modes 0 and 1 convert, 2 and 3 copy the file as it is; 0 and 3 check the name first.
    if (mode == 0 || mode == 3) {
        int named = CheckName(szDst);
        if (named != 0) return named;
    }
    if (mode == 2 || mode == 3) return drav::ea::CopySideFile(szSrc, szDst) ? 0 : -1;
    if (mode != 0 && mode != 1) return -1;
    // Root reads the source through descriptors that follow no link: what a
    // link leads to is never converted into a file that others read.
    qlibc::Fd src(drav::ea::OpenSideFile(szSrc, O_RDONLY, 0, true));
    if (!src.Ok()) {
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "failed to open %s, reason=%s.\n", szSrc, strerror(errno));
        return -2;
    }
    struct stat st;
    // Like a missing source, an empty one is a success with nothing to do. Both return before the
    // destination is opened, so a file already there stays untouched.
    if (fstat(src.Get(), &st) == 0 && st.st_size == 0) return 0;
    unsigned char head[kHeader];
    if (!qlibc::ReadExactly(src.Get(), head, sizeof(head))) {
        QLIBC_LOG(LOG_ERR, "failed to read %s, reason=%s.\n", szSrc, strerror(errno));
        return ReadFault();
    }
    uint32_t version = Get32(head + 4);
    if (version == kVersion1) {
        QLIBC_LOG(LOG_ERR, "Apple double v1 doens't support now");
        return -1;
    }
    if (version != drav::eas::kVersion) return -1;
    // The destination written only through its walked directory.
    qlibc::dirs::Place dstPlace;
    int r;
    {
        // Lives in its own block so that the file is closed before the result is judged and the
        // name perhaps unlinked.
        qlibc::Fd out;
        if (qlibc::dirs::PlaceOf(szDst, &dstPlace)) {
            if (dropLink) drav::ea::DropLinkAt(dstPlace.dir.Get(), dstPlace.name.c_str());
            // ELOOP is set by hand so that the shared failure branch below logs a refused link as
            // a failed open would.
            if (!dropLink && qlibc::dirs::KindAt(dstPlace.dir.Get(), dstPlace.name.c_str()) ==
                                 qlibc::dirs::Kind::kLink)
                errno = ELOOP;
            else
                out.Reset(drav::ea::OpenSideFileAt(dstPlace.dir.Get(), dstPlace.name.c_str(),
                                                   O_WRONLY | O_CREAT, 0777, szDst, true));
        }
        if (!out.Ok()) {
            QLIBC_LOG(LOG_ERR, "(%s) failed to open %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                      strerror(errno));
            return -2;
        }
        r = Convert(src.Get(), out.Get(), szSrc, szDst);
    }
    // Goes through the same directory descriptor the file was opened in, so a directory renamed
    // meanwhile cannot divert it. A failed open has already returned -2, leaving whatever held the
    // name.
    if (r < 0) (void)unlinkat(dstPlace.dir.Get(), dstPlace.name.c_str(), 0);
    return r;
}

int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode) {
    if (szSrc == nullptr || szDst == nullptr) return -1;
    return drav::ea::CopyAdoubleV2(szSrc, szDst, mode, false);
}
