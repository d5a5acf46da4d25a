#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName,
                           const QLIBSZHASH *pHash, int flags, const char *szFormat) {
    if (szFile == nullptr || szSection == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const bool replace = (flags & 0x1) != 0;
    const char *name = szNewName != nullptr ? szNewName : szSection;
    if (replace && CheckSectionInput(name, pHash, szFormat) != 0) return -1;
    FilePtr fp;
    Rewrite rw;
    int code = OpenForRewrite(szFile, &fp, &rw);
    if (code != 0) return QLIBC_FAIL(code);
    LineReader reader(fp.get());
    std::string_view line, k, v;
    std::string key;
    bool inside = false;
    bool found = false;
    while (code == 0 && reader.Next(&line)) {
        if (!line.empty() && line.front() == '[') {
            // Every section of the name is replaced or removed, header included.
            inside = NamesSection(line, szSection);
            found = found || inside;
            if (!inside)
                code = PutText(rw.Stream(), line);
            else if (replace)
                code = WriteSection(rw.Stream(), name, pHash, szFormat);
        } else if (!inside) {
            code = PutText(rw.Stream(), line);
        } else if (IsCommentLine(line)) {
            // Comments stay, except a commented pair that the new section writes
            // itself (a section read back holds it as a key): it would stand twice.
            bool written = replace && SplitPair(line, &k, &v) &&
                           QLIBCSzHashGetValue(pHash, key.assign(k).c_str()) != nullptr;
            if (!written) code = PutText(rw.Stream(), line);
        }
    }
    if (code == 0 && reader.Failed()) code = QLIBC_E_READ;
    if (code != 0) return QLIBC_FAIL(code);
    if (!found) {
        // Nothing to change: the file is left as it is, inode and all.
        rw.Abandon();
        return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    }
    if ((code = rw.Commit()) != 0) return QLIBC_FAIL(code);
    return 1;
}
