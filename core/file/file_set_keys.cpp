#include <optional>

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
    const bool missing = code == kMissing;
    std::optional<LineReader> reader;
    if (!missing) reader.emplace(fp.get());
    int changed = 0;
    std::string key;
    code = RewriteLines(
        szFile, missing ? NewFileOwner() : OwnerOf(st), reader ? &*reader : nullptr, QLIBC_E_WRITE,
        [&](std::string_view line, FILE *out) {
            std::string_view trimmed = qlibc::TrimBlanks(line);
            KeyField field;
            if (!trimmed.empty() && !IsCommentLine(trimmed)) field = SplitKey(line);
            if (!field.found) return PutText(out, line);
            key.assign(field.key);
            if (pRemove != nullptr && QLIBCSzHashGetValue(pRemove, key.c_str()) != nullptr) {
                // Only the first line of a key: later ones are copied once it is out.
                (void)QLIBCSzHashRemoveKey(pRemove, key.c_str());
                ++changed;
                return 0;
            }
            const char *value = QLIBCSzHashGetValue(pSet, key.c_str());
            if (value == nullptr) return PutText(out, line);
            int put = PutPair(out, format, key, value);
            if (put != 0) {
                std::string text(qlibc::WithoutNewline(line));
                QLIBC_LOG(LOG_ERR, "QLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s",
                          text.c_str(), format);
            }
            (void)QLIBCSzHashRemoveKey(pSet, key.c_str());
            ++changed;
            return put;
        },
        [&](FILE *out, const LinesRead &read) {
            // The keys left are added at the end in slot order, and stay in pSet; a last
            // line without its newline gets it first, so that the first of them stays a
            // line.
            bool lastNewline = read.lastNewline;
            int put = 0;
            for (int i = 0; i < pSet->nSlot && put == 0; ++i) {
                const QLIBSZHASHSLOT &s = pSet->slot[i];
                if (s.key == nullptr || s.key[0] == '\0') continue;
                if (!lastNewline) put = PutText(out, "\n");
                lastNewline = true;
                if (put == 0) put = PutPair(out, format, s.key, s.value);
                ++changed;
            }
            return put;
        });
    if (code != 0) return QLIBC_FAIL(code);
    return changed;
}
