#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName,
                           const QLIBSZHASH *pHash, int flags, const char *szFormat) {
    if (szFile == nullptr || szSection == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const bool replace = (flags & 0x1) != 0;
    const char *name = szNewName != nullptr ? szNewName : szSection;
    if (replace && CheckSectionInput(name, pHash, szFormat) != 0) return -1;
    std::string_view k, v;
    std::string key;
    bool inside = false;
    bool found = false;
    int code = RewriteFile(
        szFile, QLIBC_E_READ,
        [&](std::string_view line, FILE *out) {
            if (!line.empty() && line.front() == '[') {
                // Every section of the name is replaced or removed, header included.
                inside = NamesSection(line, szSection);
                found = found || inside;
                if (!inside) return PutText(out, line);
                return replace ? WriteSection(out, name, pHash, szFormat) : 0;
            }
            if (!inside) return PutText(out, line);
            if (!IsCommentLine(line)) return 0;
            // Comments stay, except a commented pair that the new section writes
            // itself (a section read back holds it as a key): it would stand twice.
            bool written = replace && SplitPair(line, &k, &v) &&
                           QLIBCSzHashGetValue(pHash, key.assign(k).c_str()) != nullptr;
            return written ? 0 : PutText(out, line);
        },
        // Nothing to change: the file is left as it is, inode and all.
        [&](FILE *, const LinesRead &) { return found ? 0 : kUnchanged; });
    if (code == kUnchanged) return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    if (code != 0) return QLIBC_FAIL(code);
    return 1;
}
