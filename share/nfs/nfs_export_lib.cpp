#include <source_location>
#include <utility>

#include "core/cxx/library.h"
#include "share/nfs/nfs_internal.h"

namespace {

// The library of the pass running; one pass at a time.
qlibc::Library g_library;

// The entry point, or false after the log line at the caller's place. The
// loader's error text tells a missing symbol.
template <class Fn>
bool EntryPoint(const qlibc::Library &library, const char *szName, Fn *pFn,
                std::source_location where = std::source_location::current()) {
    return library.Get(szName, pFn, [&](const char *szErr) {
        qlibc::LogAt(where, LOG_ERR, "dlsym failed. error=(%s)\n", szErr);
    });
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
    qlibc::Library library(DRAV_EXPORTENT_LIBRARY, RTLD_LAZY, [](const char *szErr) {
        QLIBC_LOG(LOG_ERR, "dlopen failed. error = (%s)\n", szErr);
    });
    if (!library.Opened()) return -1;
    // A library without every entry point is closed again when it goes.
    if (!EntryPoint(library, "setexportent", pfnSet) ||
        !EntryPoint(library, "getexportent", pfnGet) ||
        !EntryPoint(library, "endexportent", pfnEnd))
        return -1;
    g_library = std::move(library);
    return 0;
}

void NFSExportLibClose(void) {
    g_library.Close();
}
