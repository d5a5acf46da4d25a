/*
 * Hands out the current locale once it has been found in the table of supported ones. A successful
 * check is remembered for later calls; a failed one is not, so the next call searches again.
 */
#include <cstring>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

namespace {

// The locales the appliance supports, in their order.
const char *const kLocales[] = {"",      "de_DE", "en_US", "es_ES",      "fr_FR",        "it_IT",
                                "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE", nullptr};

bool g_fLocaleChecked = false;

}  // namespace

// Only whether pForce is null matters: non-null repeats the check. On failure *pszLocale is left
// unwritten.
int QLIBCUnicodeGetLocale(const void *pForce, const char **pszLocale) {
    const char *szLocale = qlibc::unicode::CurrentLocale();
    if (!g_fLocaleChecked || pForce != nullptr) {
        bool fFound = false;
        for (const char *const *p = kLocales; *p != nullptr && !fFound; ++p)
            fFound = strcmp(*p, szLocale) == 0;
        if (!fFound) return QLIBC_FAIL(QLIBC_E_NOTFOUND);
        g_fLocaleChecked = true;
    }
    if (pszLocale != nullptr) *pszLocale = szLocale;
    return 1;
}
