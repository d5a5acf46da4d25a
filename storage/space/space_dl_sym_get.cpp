#include "storage/space/space_internal.h"
#include "storage/storage_errors.h"
#include "storage/vspace/flashcache_lib.h"

namespace drav::flashcache {

void *LibrarySymbol(qlibc::Library *pLibrary, const char *szLibrary, const char *szSymbol) {
    const bool opensHere = !pLibrary->Opened();
    if (opensHere) {
        // Kept mapped after the close, so a pointer taken from it never dangles.
        *pLibrary = qlibc::Library(szLibrary, RTLD_LAZY | RTLD_NODELETE, [&](const char *) {
            QLIBC_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibrary);
        });
        if (!pLibrary->Opened()) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    }
    void *sym = nullptr;
    if (!pLibrary->Find(szSymbol, &sym, [](const char *szErr) {
            QLIBC_LOG(LOG_ERR, "Failed to dlsym, errno=%s.", szErr);
        })) {
        // A library opened here and not handed out is closed again.
        if (opensHere) pLibrary->Close();
        return QLIBC_FAIL_AS(drav::storage::kErrNoSymbol, nullptr);
    }
    return sym;
}

}  // namespace drav::flashcache

void *DRAVSpaceDlSymGet(void **ppHandle, const char *szLibrary, const char *szSymbol) {
    if (ppHandle == nullptr || szSymbol == nullptr ||
        (*ppHandle == nullptr && szLibrary == nullptr))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    qlibc::Library library = qlibc::Library::Adopt(*ppHandle);
    void *sym = drav::flashcache::LibrarySymbol(&library, szLibrary, szSymbol);
    // The caller's handle stays the caller's, a new one is handed out.
    *ppHandle = library.Release();
    return sym;
}

void DRAVSpaceDlClose(void *pHandle) {
    qlibc::Library::Adopt(pHandle).Close();
}
