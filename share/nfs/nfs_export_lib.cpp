#include <dlfcn.h>

#include <source_location>

#include "share/nfs/nfs_internal.h"

namespace {

// The library of the pass running; one pass at a time.
void *g_handle = nullptr;

// The entry point, or false after the log line at the caller's place. The
// loader's error text tells a missing symbol.
template <class Fn>
bool EntryPoint(void *handle, const char *szName, Fn *pFn,
                std::source_location where = std::source_location::current()) {
    (void)dlerror();
    void *sym = dlsym(handle, szName);
    if (const char *err = dlerror(); err != nullptr) {
        qlibc::Log(LOG_ERR, "%s:%d dlsym failed. error=(%s)\n", qlibc::FileName(where),
                   qlibc::Line(where), err);
        return false;
    }
    *pFn = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

int NFSExportLibOpen(DRAVExportEntSetFn *pfnSet, DRAVExportEntGetFn *pfnGet,
                     DRAVExportEntEndFn *pfnEnd) {
    if (!QLIBC_CHECK_ARG(pfnSet != nullptr && pfnGet != nullptr && pfnEnd != nullptr,
                         "((void *)0) != pfnSet && ((void *)0) != pfnGet && "
                         "((void *)0) != pfnEnd"))
        return -1;
    // A handle an earlier pass left recorded goes first.
    NFSExportLibClose();
    void *handle = dlopen(DRAV_EXPORTENT_LIBRARY, RTLD_LAZY);
    if (handle == nullptr) {
        QLIBC_LOG(LOG_ERR, "dlopen failed. error = (%s)\n", dlerror());
        return -1;
    }
    if (!EntryPoint(handle, "setexportent", pfnSet) ||
        !EntryPoint(handle, "getexportent", pfnGet) ||
        !EntryPoint(handle, "endexportent", pfnEnd)) {
        dlclose(handle);
        return -1;
    }
    g_handle = handle;
    return 0;
}

void NFSExportLibClose(void) {
    if (g_handle != nullptr) dlclose(g_handle);
    g_handle = nullptr;
}
