#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileSetKeys(const char *szFile, QLIBSZHASH *pSet, QLIBSZHASH *pRemove,
                     const char *szFormat) {
    if (szFile == nullptr || pSet == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!QLIBC_CHECK_ARG(!HashHasLineBreak(pSet), "no \"\\r\" or \"\\n\" in the pairs of pSet"))
        return -1;
    const char *format = szFormat != nullptr ? szFormat : "%s=%s\n";

    FilePtr fp;
    struct stat st;
    int code = OpenExisting(szFile, "r", &fp, &st);
    if (code != 0 && code != kMissing) return QLIBC_FAIL(code);
    // A missing file is made from nothing, through the same rewrite.
    Rewrite rw;
    if ((code = rw.Open(szFile, code == kMissing ? NewFileOwner() : OwnerOf(st))) != 0)
        return QLIBC_FAIL(code);
    int changed = 0;
    bool lastNewline = true;
    if (fp != nullptr) {
        LineReader reader(fp.get());
        std::string_view line;
        std::string key;
        while (reader.Next(&line)) {
            std::string_view trimmed = TrimBlanks(line);
            KeyField field;
            if (!trimmed.empty() && !IsCommentLine(trimmed)) field = SplitKey(line);
            if (field.found) key.assign(field.key);
            const char *value = nullptr;
            if (!field.found) {
                code = PutText(rw.Stream(), line);
            } else if (pRemove != nullptr && QLIBCSzHashGetValue(pRemove, key.c_str()) != nullptr) {
                // Only the first line of a key: later ones are copied once it is out.
                (void)QLIBCSzHashRemoveKey(pRemove, key.c_str());
                ++changed;
            } else if ((value = QLIBCSzHashGetValue(pSet, key.c_str())) != nullptr) {
                code = PutPair(rw.Stream(), format, key, value);
                if (code != 0) {
                    std::string text(WithoutNewline(line));
                    QLIBC_LOG(LOG_ERR, "QLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s",
                              text.c_str(), format);
                }
                (void)QLIBCSzHashRemoveKey(pSet, key.c_str());
                ++changed;
            } else {
                code = PutText(rw.Stream(), line);
            }
            if (code != 0) return QLIBC_FAIL(code);
        }
        if (reader.Failed()) return QLIBC_FAIL(QLIBC_E_WRITE);
        lastNewline = reader.LastHadNewline();
    }
    // The keys left are added at the end in slot order, and stay in pSet; a last line
    // without its newline gets it first, so that the first of them stays a line.
    for (int i = 0; i < pSet->nSlot && code == 0; ++i) {
        const QLIBSZHASHSLOT &s = pSet->slot[i];
        if (s.key == nullptr || s.key[0] == '\0') continue;
        if (!lastNewline) code = PutText(rw.Stream(), "\n");
        lastNewline = true;
        if (code == 0) code = PutPair(rw.Stream(), format, s.key, s.value);
        ++changed;
    }
    if (code == 0) code = rw.Commit();
    if (code != 0) return QLIBC_FAIL(code);
    return changed;
}
