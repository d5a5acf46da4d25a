#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileRemoveKey(const char *szFile, const char *szKey) {
    if (szFile == nullptr || szKey == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    FilePtr fp;
    Rewrite rw;
    int code = OpenForRewrite(szFile, &fp, &rw);
    if (code != 0) return QLIBC_FAIL(code);
    LineReader reader(fp.get());
    std::string_view line;
    int removed = 0;
    while (reader.Next(&line)) {
        if (LineHasKey(line, szKey)) {
            ++removed;
            continue;
        }
        if ((code = PutText(rw.Stream(), line)) != 0) return QLIBC_FAIL(code);
    }
    if (reader.Failed()) return QLIBC_FAIL(QLIBC_E_WRITE);
    if (removed == 0) {
        // Nothing to change: the file keeps its inode.
        rw.Abandon();
        return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, 0);
    }
    if ((code = rw.Commit()) != 0) return QLIBC_FAIL(code);
    return removed;
}
