/*
 * Opens one ICU collator for the checked locale and gives the same pointer to each later caller.
 * It stays owned here, so a caller must not close it.
 */
#include <unicode/ucol.h>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

namespace {

// Opened on first use and kept for the life of the process.
UCollator *g_pCollator = nullptr;

}  // namespace

UCollator *qlibc::unicode::Collator() {
    if (g_pCollator != nullptr) return g_pCollator;
    const char *szLocale = nullptr;
    if (QLIBCUnicodeGetLocale(nullptr, &szLocale) < 0) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *pColl = ucol_open(szLocale, &status);
    if (U_FAILURE(status) || pColl == nullptr) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    // Stored only after success, so a failed open is tried again next time.
    g_pCollator = pColl;
    return g_pCollator;
}

UCollator *QLIBCUnicodeOpenCollator(void) {
    return qlibc::unicode::Collator();
}
