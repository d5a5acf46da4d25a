/*
 * Carries a file's attributes and resource data to another file when the two sides may store them
 * differently: as stream files, native attributes or an AppleDouble file. EACopyStreams picks a
 * routine by the pair of kinds. The routines that set native attributes share one opened NativeDst
 * and count failures instead of stopping, so one bad attribute does not hold back the rest; a
 * count other than zero ends as -1 through CpFailed. On a move into native attributes, a source
 * stream is unlinked only after its own count came out as zero.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "share/ea/ea_internal.h"
#include "share/ea/eas_internal.h"

namespace {

using drav::ea::kPathMax;
using drav::eas::kDescriptorSize;

constexpr size_t kFirstBuffer = 1024;
constexpr size_t kResourceHeader = 26;
// A resource stream must declare at least this many descriptors, and only the first nine are
// searched for the two entries.
constexpr unsigned kMacDescriptors = 9;

int CpFailed(const char *szSrc, const char *szDst) {
    QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Failed to cp [%s]->[%s]. %m", QLIBC_ERR_STATE_ARGS,
              szSrc, szDst);
    return -1;
}

// The stream of the path, opened read-only when it is one: a missing
// stream, or one reached through a link, gives -1 with errno ENOENT.
int OpenSourceStream(const char *szPath, const char *szStream) {
    char stream[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, szStream, stream, sizeof(stream)) != 0) return -1;
    if (!drav::ea::IsSideFile(stream)) {
        // IsSideFile gives only a yes or no, so errno is set here: callers take ENOENT as nothing
        // to carry and other values as a failure.
        errno = ENOENT;
        return -1;
    }
    return DRAVEAOpen(DRAV_EA_PATH_FILE, szPath, szStream, O_RDONLY);
}

// A failed unlink is recorded but not returned, so a move whose values were all set still succeeds
// with the stream left behind. A stream that is not there is passed over.
void UnlinkStream(const char *szPath, const char *szStream) {
    char stream[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, szStream, stream, sizeof(stream)) == 0 &&
        drav::ea::IsSideFile(stream) && drav::ea::UnlinkSideFile(stream) != 0)
        QLIBC_ERR(QLIBC_E_CHILD);
}

// The destination of a copy into native attributes, open for them (its
// attributes set through it, never by name again); its open failure logged.
struct NativeDst {
    explicit NativeDst(const char *szDst)
        : path(szDst), fd(drav::ea::OpenForXattrs(szDst, &place)) {
        if (!fd.Ok()) QLIBC_LOG(LOG_ERR, "Fail to open(%s). %m", szDst);
    }
    // An attribute set from what a share user wrote: only a user's name is.
    bool Set(const char *szName, const void *pValue, int cbValue) const {
        if (!drav::ea::IsUserXattrName(szName)) {
            QLIBC_LOG(LOG_ERR, "Refused to set EA(%s, %s): not a user attribute.", path, szName);
            QLIBC_ERR(QLIBC_E_PARAM);
            return false;
        }
        return Put(szName, pValue, cbValue);
    }
    // The system's own names (the resource fork, the Finder information).
    bool Put(const char *szName, const void *pValue, int cbValue) const {
        // With the destination not open, each Put fails, so every value tried is counted and a
        // move keeps the source's stream.
        return fd.Ok() &&
               drav::ea::XattrSetAt(place, fd.Get(), path, szName, pValue, cbValue, 0) == 0;
    }

    // Borrowed, not copied: the caller's string must outlive this object.
    const char *path;
    // Must stay declared before fd. Members are initialised in declaration order, and the
    // initialiser of fd hands out the address of place to be filled.
    qlibc::dirs::Place place;
    qlibc::Fd fd;
};

// The attributes of the source's attribute stream as native attributes: the
// failures counted (a name refused among them, so that a move keeps the stream).
int StreamAttrsToNative(const char *szSrc, const NativeDst &dst, int blMove) {
    int failed = 0;
    {
        // The inner block releases the stream handle and then this descriptor before the stream
        // may be unlinked below. The handle is declared later and so goes first, while the
        // descriptor is still open.
        qlibc::Fd fd(OpenSourceStream(szSrc, DRAV_EA_STREAM_NAME));
        if (!fd.Ok()) {
            if (errno == ENOENT) return 0;
            QLIBC_ERR(QLIBC_E_OPEN);
            return 1;
        }
        drav::EAStreamPtr h(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
        if (h == nullptr) return 1;
        std::vector<char> buf(kFirstBuffer);
        for (int i = 0; i < h->header.numAttrs; ++i) {
            const DRAV_EA_ENTRY &e = h->pEntries[i];
            try {
                // One buffer serves all entries and only grows: lengths of 200, 5000 and 300 cause
                // a single resize, to 5000. Only the first e.length bytes belong to the current
                // value.
                if (e.length > buf.size()) buf.resize(e.length);
            } catch (const std::bad_alloc &) {
                QLIBC_ERR(QLIBC_E_BUFFER);
                ++failed;
                continue;
            }
            if (!drav::eas::ReadWholeAt(fd.Get(), e.offset, buf.data(), e.length)) {
                QLIBC_ERR(QLIBC_E_READ);
                ++failed;
                continue;
            }
            if (!dst.Set(e.szName, buf.data(), static_cast<int>(e.length))) {
                // For a refused name Set has already recorded the parameter error; recording a
                // write error as well would hide it.
                if (drav::ea::IsUserXattrName(e.szName)) QLIBC_ERR(QLIBC_E_WRITE);
                ++failed;
            }
        }
    }
    // A single failure keeps the whole stream, including the attributes already set at the
    // destination, so nothing is lost and the move can be repeated.
    if (blMove && failed == 0) UnlinkStream(szSrc, DRAV_EA_STREAM_NAME);
    return failed;
}

// The Finder information and the resource fork of the source's resource
// stream set as native attributes: the failures counted.
int ResourceValuesToNative(const char *szSrc, const NativeDst &dst) {
    qlibc::Fd fd(OpenSourceStream(szSrc, DRAV_EA_RESOURCE));
    if (!fd.Ok()) return 0;
    unsigned char head[kResourceHeader];
    unsigned char d[kMacDescriptors * kDescriptorSize];
    // The order of the tests matters: the descriptors are read from the position the header read
    // left behind. head[25] is the low byte of the big-endian count at 24, so a count of 13 shows
    // as 13 and passes.
    if (!drav::eas::ReadWholeAt(fd.Get(), 0, head, sizeof(head)) ||
        drav::eas::Get32(head + 4) != drav::eas::kVersion || head[25] < kMacDescriptors ||
        !qlibc::ReadExactly(fd.Get(), d, sizeof(d))) {
        QLIBC_ERR(QLIBC_E_READ);
        return 1;
    }
    uint32_t forkAt = 0, forkLength = 0, finderAt = 0;
    for (size_t at = 0; at < sizeof(d); at += kDescriptorSize) {
        uint32_t id = drav::eas::Get32(d + at);
        if (id == drav::eas::kResourceForkId) {
            forkAt = drav::eas::Get32(d + at + 4);
            forkLength = drav::eas::Get32(d + at + 8);
        } else if (id == drav::eas::kFinderInfoId) {
            finderAt = drav::eas::Get32(d + at + 4);
        }
    }
    // Offset 0 lies inside the header and cannot belong to an entry, so it serves as "not found".
    // Both entries must be present, even when the fork is empty.
    if (forkAt == 0 || finderAt == 0) {
        QLIBC_ERR(QLIBC_E_CHILD);
        return 1;
    }
    int failed = 0;
    // An empty fork sets no attribute; the Finder information below is still carried.
    if (forkLength > 0) {
        std::vector<char> fork;
        // The sum below is taken in 64 bits. In 32 bits an offset of 0xFFFFFFFF and a length of 2
        // would wrap to 1 and pass as lying inside the file.
        struct stat st;
        // The length drives the allocation: it must lie inside the file.
        if (fstat(fd.Get(), &st) != 0 ||
            forkAt + static_cast<uint64_t>(forkLength) > static_cast<uint64_t>(st.st_size)) {
            QLIBC_ERR(QLIBC_E_READ);
            return 1;
        }
        try {
            fork.resize(forkLength);
        } catch (const std::bad_alloc &) {
            QLIBC_ERR(QLIBC_E_BUFFER);
            return 1;
        }
        if (!drav::eas::ReadWholeAt(fd.Get(), forkAt, fork.data(), fork.size())) {
            QLIBC_ERR(QLIBC_E_READ);
            return 1;
        }
        if (!dst.Put(drav::ea::kResourceForkName, fork.data(), static_cast<int>(fork.size()))) {
            QLIBC_ERR(QLIBC_E_WRITE);
            // Unlike a fork that cannot be read, one that cannot be set does not end the work: the
            // Finder information is still tried, so the result can be 2.
            ++failed;
        }
    }
    // The size is fixed and does not come from the descriptor's length; a file that ends earlier
    // counts as one failure.
    unsigned char info[drav::eas::kFinderInfoOnly];
    if (!drav::eas::ReadWholeAt(fd.Get(), finderAt, info, sizeof(info))) {
        QLIBC_ERR(QLIBC_E_READ);
        ++failed;
    } else if (!dst.Put(drav::ea::kFinderInfoName, info, sizeof(info))) {
        QLIBC_ERR(QLIBC_E_WRITE);
        ++failed;
    }
    return failed;
}

// The same, the resource stream removed on a move once all was set.
int ResourceToNative(const char *szSrc, const NativeDst &dst, int blMove) {
    int failed = ResourceValuesToNative(szSrc, dst);
    if (blMove && failed == 0) UnlinkStream(szSrc, DRAV_EA_RESOURCE);
    return failed;
}

int StreamsToNative(const char *szSrc, const char *szDst, int blMove) {
    const NativeDst dst(szDst);
    int failed = StreamAttrsToNative(szSrc, dst, blMove);
    // Runs even when the attributes failed, and each stream is judged alone: on a move the
    // resource stream may be gone while the attribute stream stays and the result is -1.
    failed += ResourceToNative(szSrc, dst, blMove);
    if (failed != 0) return CpFailed(szSrc, szDst);
    sync();
    return 0;
}

// The attributes of the source's attribute stream into the destination's
// AppleDouble file (names it has already are kept).
int StreamsToAppleDouble(const char *szSrc, const char *szDst) {
    qlibc::Fd src(OpenSourceStream(szSrc, DRAV_EA_STREAM_NAME));
    if (!src.Ok()) {
        if (errno == ENOENT) return 0;
        QLIBC_ERR(QLIBC_E_OPEN);
        return CpFailed(szSrc, szDst);
    }
    // Tested before the destination is opened with O_CREAT, so a stream without attributes creates
    // no AppleDouble file.
    if (DRAVEASEntryCountGet(src.Get()) <= 0) return 0;
    char name[kPathMax], ad[kPathMax];
    if (DRAVEAADPathGet(szDst, name, sizeof(name)) != 0) {
        if (errno != ENOENT) QLIBC_ERR(QLIBC_E_OPEN);
        return CpFailed(szSrc, szDst);
    }
    // The same FAT-safe name as the resource side gave the file.
    if (CopyStrReplaceFATReservedChar(name, ad, sizeof(ad)) != 0)
        (void)qlibc::CopyCut(ad, sizeof(ad), name);
    // Root writes it, through the walked directory: a link, a pipe or a hard
    // link in its place is replaced, never written through.
    qlibc::Fd dst(drav::ea::OpenSideFile(ad, O_RDWR | O_CREAT, 0777, true));
    if (!dst.Ok() || DRAVEASWriteToFd(src.Get(), dst.Get()) != 0) return CpFailed(szSrc, szDst);
    return 0;
}

int NativeToNative(const char *szSrc, const char *szDst) {
    const NativeDst dst(szDst);
    int failed = drav::ea::ForEachXattr(szSrc, [&](const char *szName, const char *pValue, int cb) {
        if (dst.Set(szName, pValue, cb)) return true;
        // Set has logged the refusal, so the message below is kept for user attributes that could
        // not be set.
        if (!drav::ea::IsUserXattrName(szName)) return false;  // logged as refused
        QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to set EA(%s, %s). %m", QLIBC_ERR_STATE_ARGS,
                  szDst, szName);
        return false;
    });
    // Refused names count as well: with three attributes set and one refused the result is -1,
    // though the three remain. A failed listing arrives here as -1 and ends the same way.
    if (failed != 0) return CpFailed(szSrc, szDst);
    sync();
    return 0;
}

// The attributes of the source's AppleDouble file into the destination's
// attribute stream.
int AppleDoubleToStreams(const char *szSrc, const char *szDst) {
    char ad[kPathMax];
    if (DRAVEAADPathGet(szSrc, ad, sizeof(ad)) != 0) {
        if (errno == ENOENT) return 0;
        QLIBC_ERR(QLIBC_E_OPEN);
        return CpFailed(szSrc, szDst);
    }
    qlibc::Fd src(drav::ea::OpenSideFile(ad, O_RDONLY, 0, true));
    // Returns before the open below could create an empty attribute stream at the destination.
    if (!src.Ok() || DRAVEASEntryCountGet(src.Get()) <= 0) return 0;
    qlibc::Fd dst(DRAVEAOpen(DRAV_EA_PATH_FILE, szDst, DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT));
    if (!dst.Ok()) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return CpFailed(szSrc, szDst);
    }
    if (DRAVEASWriteToFd(src.Get(), dst.Get()) != 0) return CpFailed(szSrc, szDst);
    return 0;
}

// Gives the value's length, or -1 after recording or logging the cause. The buffer is usually
// longer and may hold the tail of an earlier value, so callers must go by the length returned.
int XattrValueGet(const char *szSrc, const char *szName, std::vector<char> *pBuf) {
    if (pBuf->size() < kFirstBuffer) pBuf->resize(kFirstBuffer);
    int length = DRAVEAXattrGet(szSrc, szName, pBuf->data(), static_cast<int>(pBuf->size()));
    if (length >= 0) return length;
    // The value did not fit. For one of 5000 bytes the first try with 1024 gives ERANGE, the query
    // with size 0 gives 5000, and the retry reads into 5001 bytes.
    if (errno == ERANGE) {
        int size = DRAVEAXattrGet(szSrc, szName, nullptr, 0);
        if (size >= 0) {
            try {
                // The extra byte keeps the size above 0 even if the value has become empty; a size
                // of 0 would make the retry another length query.
                pBuf->resize(static_cast<size_t>(size) + 1);
            } catch (const std::bad_alloc &) {
                return QLIBC_FAIL(QLIBC_E_BUFFER);
            }
            // Tried only once more: a value that has grown since the query fails here and is
            // logged.
            length = DRAVEAXattrGet(szSrc, szName, pBuf->data(), static_cast<int>(pBuf->size()));
            if (length >= 0) return length;
            QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to get EA(%s, %s). %m",
                      QLIBC_ERR_STATE_ARGS, szSrc, szName);
            return -1;
        }
    }
    QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Fail to get EA(%s). %m", QLIBC_ERR_STATE_ARGS, szSrc);
    return -1;
}

}  // namespace

int drav::ea::ForEachXattr(const char *szSrc,
                           const qlibc::FunctionRef<bool(const char *, const char *, int)> &visit) {
    qlibc::SzListPtr names(QLIBCSzListAlloc(0));
    if (names == nullptr || DRAVEAXattrEnum(szSrc, qlibc::InOut(names)) != 0) return -1;
    std::vector<char> buf(kFirstBuffer);
    int failed = 0;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        int length = XattrValueGet(szSrc, name, &buf);
        // The visitor is not called for a value that could not be read, as the buffer would hold
        // older bytes. What it gets points into the shared buffer and is overwritten by the next
        // attribute, so it must be used or copied during the call.
        if (length < 0 || !visit(name, buf.data(), length)) ++failed;
    }
    return failed;
}

int EACopyStreams(const char *szSrc, const char *szDst, int blMove, int srcType, int dstType) {
    if (srcType == 2) {
        // Failed upgrades are only logged; the copy goes on with the stream as it is.
        if (DRAVEAUpgrade(szSrc, DRAV_EA_RESOURCE) < 0)
            QLIBC_LOG(LOG_ERR, "Fail to upgrde DravResource of %s." QLIBC_ERR_STATE_FMT, szSrc,
                      QLIBC_ERR_STATE_ARGS);
        if (DRAVEAUpgrade(szSrc, DRAV_EA_STREAM_NAME) < 0)
            QLIBC_LOG(LOG_ERR, "Fail to upgrde eastream of %s." QLIBC_ERR_STATE_FMT, szSrc,
                      QLIBC_ERR_STATE_ARGS);
    }
    // Comes before the other pairs, so a CIFS side on either end always means copying the stream
    // files themselves, whatever the other kind is.
    if ((srcType == 2 && dstType == 2) || srcType == drav::ea::kCifs ||
        dstType == drav::ea::kCifs) {
        int result = 0;
        // Both streams are tried even if the first fails; one failure is enough for -1.
        for (const char *stream : {DRAV_EA_RESOURCE, DRAV_EA_STREAM_NAME}) {
            if (EACopyStreamFile(szSrc, szDst, stream, blMove) != 0)
                result = CpFailed(szSrc, szDst);
        }
        return result;
    }
    if (srcType == 2 && dstType == drav::ea::kHfsPlus) return StreamsToNative(szSrc, szDst, blMove);
    // The routines from here on are not told of a move; blMove reaches only the two branches
    // above.
    if (srcType == 2 && drav::ea::IsAppleDoubleKind(dstType))
        return StreamsToAppleDouble(szSrc, szDst);
    if (srcType == drav::ea::kHfsPlus && dstType == drav::ea::kHfsPlus)
        return NativeToNative(szSrc, szDst);
    if (srcType == drav::ea::kHfsPlus && dstType == 2) {
        if (EACopyXattrToStream(szSrc, szDst) != 0) return CpFailed(szSrc, szDst);
        return 0;
    }
    if (drav::ea::IsAppleDoubleKind(srcType) && dstType == 2)
        return AppleDoubleToStreams(szSrc, szDst);
    // A pair without a branch above counts as success with nothing carried.
    return 0;
}
