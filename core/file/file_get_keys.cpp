/*
 * Reads pairs of a file into the caller's hash in one pass, either every pair or those whose keys
 * pKeys names. The names go into a working list that shrinks as keys are found, which lets the
 * loop stop early.
 */
#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileGetKeys(const char *szFile, QLIBSZLIST *pKeys, QLIBSZHASH **ppHash,
                     const char *szSep) {
    if (szFile == nullptr || ppHash == nullptr || szSep == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr wanted(QLIBCSzListAlloc(512));
    if (wanted == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    FilePtr fp(OpenStream(szFile, "r"));
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    if (pKeys != nullptr) {
        QLIBSZLIST *merged = QLIBCSzListOr(qlibc::InOut(wanted), pKeys, 0);
        if (merged == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCSzListOr() failed!! draverr=[0x%04X]", QLIBCErrGet());
            return -1;
        }
    }
    // Must be taken before the loop, which empties the list as it finds keys. A NULL or empty
    // pKeys asks for every pair.
    const bool all = wanted->nItem == 0;
    LineReader reader(fp.get());
    std::string_view line;
    std::string key, value;
    while (reader.Next(&line)) {
        if (IsCommentLine(line)) continue;
        // Any character of szSep ends the key, and hasEquals then means that one was met: with
        // ":=", "a:1" gives key "a" and rest "1".
        KeyField field = SplitKey(line, szSep);
        if (!field.found || !field.hasEquals) continue;
        key.assign(field.key);
        int index = -1;
        if (!all && (index = QLIBCSzListFind(wanted.get(), key.c_str())) < 0) continue;
        value.assign(TrimField(field.rest));
        (void)QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str());  // a failed store is skipped
        if (all) continue;
        // The first occurrence of a wanted key wins; reading ends with the last one.
        (void)QLIBCSzListRemove(wanted.get(), index);
        if (wanted->nItem == 0) break;
    }
    if ((all || wanted->nItem > 0) && reader.Failed()) {
        // Pairs that could not be read must not pass for absent ones.
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    // Counts what the hash held before the call too.
    return *ppHash != nullptr ? (*ppHash)->nItem : 0;
}
