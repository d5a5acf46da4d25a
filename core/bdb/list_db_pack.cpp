#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

// The list block keeps 32-bit offsets from its own start, in the byte order of
// the stored form: the block is the stored value as it stands.
static_assert(std::endian::native == std::endian::little);

void *QLIBCListDBPack(QLIBSZLIST *pList, int cbSize) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList") ||
        !QLIBC_CHECK_ARG(cbSize != 0, "0 != cbSize"))
        return nullptr;
    // Any other size would copy past the block or cut its strings off.
    if (!QLIBC_CHECK_ARG(cbSize == pList->cbSize, "pList->cbSize == cbSize")) return nullptr;
    void *p = malloc(static_cast<size_t>(cbSize));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    memcpy(p, pList, static_cast<size_t>(cbSize));
    return p;
}
