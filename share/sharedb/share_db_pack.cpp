/*
 * Turns a share record into the value the cache stores: a word of 0, thirteen header words with
 * offsets in place of the string pointers, then the string block copied whole. PackInto checks and
 * measures before it writes, so DRAVShareDBPack calls it twice, first for the length and then to
 * fill the block it allocates, which the caller must free.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "share/sharedb/sharedb_internal.h"

namespace {

using drav::sharedb::kImageHeader;
using drav::sharedb::kValueHeader;

void PutWord(unsigned char *p, int index, uint32_t w) {
    memcpy(p + 4 * index, &w, sizeof(w));
}

}  // namespace

int drav::sharedb::PackInto(const DRAVSHARE *pShare, void *buf, int cbBuf) {
    if (pShare == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const int cbStrings = pShare->cbPacked - static_cast<int>(sizeof(DRAVSHARE));
    const char *strings = reinterpret_cast<const char *>(pShare) + sizeof(DRAVSHARE);
    // Only a record whose strings lie in its own block can be stored.
    if (cbStrings < 1 || pShare->cbPacked > pShare->cbAlloc || strings[cbStrings - 1] != '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *const ptrs[6] = {pShare->szName,         pShare->szComment,   pShare->szPath,
                                 pShare->szNoAccessList, pShare->szWriteList, pShare->szReadList};
    // The offsets are pointer differences, so a null or a string held outside the block is
    // refused.
    for (const char *s : ptrs)
        if (s < strings || s >= strings + cbStrings) return QLIBC_FAIL(QLIBC_E_PARAM);
    const int cbValue = kValueHeader + cbStrings;
    // A buffer too small is no error: the needed length comes back and nothing is written, which
    // is why a null buf with size 0 works.
    if (cbValue > cbBuf) return cbValue;
    auto *v = static_cast<unsigned char *>(buf);
    PutWord(v, 0, 0);
    // Offsets count from the image, after the zero word: a string at the block's start gets 0 + 52
    // = 52 and lies at byte 56 of the value.
    for (int i = 0; i < 6; ++i)
        PutWord(v, 1 + i, static_cast<uint32_t>(ptrs[i] - strings + kImageHeader));
    PutWord(v, 7, static_cast<uint32_t>(pShare->fType));
    PutWord(v, 8, static_cast<uint32_t>(pShare->fBrowseable));
    PutWord(v, 9, static_cast<uint32_t>(pShare->ftpPrivilege));
    PutWord(v, 10, pShare->status);
    // This word lies at byte 44, where DRAVShareDBUnPack reads the length. With 100 bytes of
    // strings it is 156, and the next word 152.
    PutWord(v, 11, static_cast<uint32_t>(cbValue));
    PutWord(v, 12, static_cast<uint32_t>(cbValue - 4));
    PutWord(v, 13, static_cast<uint32_t>(pShare->lenEncKey));
    memcpy(v + kValueHeader, strings, static_cast<size_t>(cbStrings));
    return cbValue;
}

void *DRAVShareDBPack(const DRAVSHARE *pShare) {
    const int cbValue = drav::sharedb::PackInto(pShare, nullptr, 0);
    if (cbValue < 0) return nullptr;
    auto *v = static_cast<unsigned char *>(calloc(1, static_cast<size_t>(cbValue)));
    if (v == nullptr) {
        QLIBC_LOG(LOG_ERR, "errno=%d/%m, malloc failed.\n", errno);
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    (void)drav::sharedb::PackInto(pShare, v, cbValue);
    return v;
}
