/*
 * Turns UTF-8 text into UTF-16, upper-cases it and collates the result through ICU. CaseForm tries
 * the short-character table first and otherwise goes through FromUTF8 and Upper; its result feeds
 * CaseKey, and Collate compares two such forms. Each conversion reserves room in the caller's
 * buffer before ICU writes to it and sets the length only after ICU succeeds.
 */
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

namespace qlibc::unicode {

const char *CurrentLocale() {
    return "";
}

U16Buf::~U16Buf() {
    if (p_ != small_) free(p_);
}

// Growing does not keep the old contents: the block is replaced, not copied, so reserve before
// writing. On failure the old block and capacity stay as they were.
bool U16Buf::Reserve(size_t nUnits) {
    if (nUnits <= static_cast<size_t>(cap_)) return true;
    if (nUnits > static_cast<size_t>(INT32_MAX)) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    auto *p = static_cast<UChar *>(malloc(nUnits * sizeof(UChar)));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    if (p_ != small_) free(p_);
    p_ = p;
    cap_ = static_cast<int>(nUnits);
    return true;
}

bool FromUTF8(const char *sz, U16Buf *pOut) {
    size_t n = strlen(sz);
    // Keeps 2n+1 within int: the largest n let through, 1073741822, gives 2147483645.
    if (n > static_cast<size_t>(INT32_MAX / 2 - 1)) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    if (!pOut->Reserve(2 * n + 1)) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(pOut->Data(), pOut->Capacity(), &len, sz, static_cast<int32_t>(n), &status);
    if (U_FAILURE(status)) return QLIBC_FAIL_AS(QLIBC_E_UNICODE, false);
    pOut->SetLength(len);
    return true;
}

bool Upper(const U16Buf &in, U16Buf *pOut) {
    size_t m = static_cast<size_t>(in.Length());
    if (!pOut->Reserve(2 * m + 1)) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strToUpper(pOut->Data(), pOut->Capacity(), in.Data(), in.Length(),
                               CurrentLocale(), &status);
    // A few characters triple in upper case (U+0390 gives three units), beyond 2m+1.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed, so a second pass is enough: 100
        // units that triple overflow a capacity of 201, report 300 and get 301.
        if (!pOut->Reserve(static_cast<size_t>(len) + 1)) return false;
        status = U_ZERO_ERROR;
        len = u_strToUpper(pOut->Data(), pOut->Capacity(), in.Data(), in.Length(), CurrentLocale(),
                           &status);
    }
    if (U_FAILURE(status)) return QLIBC_FAIL_AS(QLIBC_E_UNICODE, false);
    pOut->SetLength(len);
    return true;
}

bool UpperFromUTF8(const char *sz, U16Buf *pOut) {
    // Upper needs a source apart from its target, since its Reserve may free the target's block.
    U16Buf plain;
    return FromUTF8(sz, &plain) && Upper(plain, pOut);
}

int Collate(const U16Buf &a, const U16Buf &b) {
    UCollator *pColl = QLIBCUnicodeOpenCollator();
    if (pColl == nullptr) return -2;
    switch (ucol_strcoll(pColl, a.Data(), a.Length(), b.Data(), b.Length())) {
        case UCOL_LESS:
            return -1;
        case UCOL_EQUAL:
            return 0;
        case UCOL_GREATER:
            return 1;
    }
    return -2;
}

bool CaseForm(const char *sz, U16Buf *pUp) {
    // Names are mostly of short characters: their upper-case form needs no conversion.
    return UpperShortForms(sz, pUp) || UpperFromUTF8(sz, pUp);
}

bool CaseKey(const char *sz, std::string *pKey) {
    UCollator *pColl = QLIBCUnicodeOpenCollator();
    if (pColl == nullptr) return false;
    U16Buf up;
    if (!CaseForm(sz, &up)) return false;
    try {
        // Uses the capacity the string already has, so a key string used again seldom allocates.
        pKey->resize(pKey->capacity() > 64 ? pKey->capacity() : 64);
        for (;;) {
            int32_t n = ucol_getSortKey(pColl, up.Data(), up.Length(),
                                        reinterpret_cast<uint8_t *>(pKey->data()),
                                        static_cast<int32_t>(pKey->size()));
            // ICU returns the size the whole key needs, its final 0 included, even when the buffer
            // is too small. A 90-byte key against 64 bytes thus resizes to 90 and fits on the next
            // round; 0 means failure.
            if (n <= 0) return QLIBC_FAIL_AS(QLIBC_E_UNICODE, false);
            if (static_cast<size_t>(n) <= pKey->size()) {
                pKey->resize(static_cast<size_t>(n) - 1);  // without the terminating 0
                return true;
            }
            pKey->resize(static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc &) {
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    }
}

}  // namespace qlibc::unicode
