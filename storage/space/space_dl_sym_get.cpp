#include <dlfcn.h>

#include "storage/space/space_internal.h"

void *DRAVSpaceDlSymGet(void **ppHandle, const char *szLibrary, const char *szSymbol) {
    if (ppHandle == nullptr || szSymbol == nullptr ||
        (*ppHandle == nullptr && szLibrary == nullptr))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    void *handle = *ppHandle;
    if (handle == nullptr) {
        // Kept mapped after the close, so a pointer taken from it never dangles.
        handle = dlopen(szLibrary, RTLD_LAZY | RTLD_NODELETE);
        if (handle == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibrary);
            return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
        }
    }
    dlerror();
    void *sym = dlsym(handle, szSymbol);
    if (const char *err = dlerror(); err != nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to dlsym, errno=%s.", err);
        // A handle opened here and not handed out is closed again.
        if (*ppHandle == nullptr) dlclose(handle);
        return QLIBC_FAIL_AS(QLIBC_E_UNICODE, nullptr);
    }
    *ppHandle = handle;
    return sym;
}

void DRAVSpaceDlClose(void *pHandle) {
    if (pHandle != nullptr) dlclose(pHandle);
}
