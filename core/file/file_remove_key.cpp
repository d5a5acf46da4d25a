#include "core/file/file_internal.h"

using namespace qlibc::file;

int QLIBCFileRemoveKey(const char *szFile, const char *szKey) {
    if (szFile == nullptr || szKey == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    FilePtr fp;
    Rewrite rw;
    int code = OpenForRewrite(szFile, &fp, &rw);
    if (code != 0) {
        QLIBC_ERR(code);
        return -1;
    }
    LineReader reader(fp.get());
    std::string_view line;
    int removed = 0;
    while (reader.Next(&line)) {
        if (LineHasKey(line, szKey)) {
            ++removed;
            continue;
        }
        if ((code = PutText(rw.Stream(), line)) != 0) {
            QLIBC_ERR(code);
            return -1;
        }
    }
    if (reader.Failed()) {
        QLIBC_ERR(QLIBC_E_WRITE);
        return -1;
    }
    if (removed == 0) {
        // Nothing to change: the file keeps its inode.
        rw.Abandon();
        QLIBC_ERR(QLIBC_E_NOTFOUND);
        return 0;
    }
    if ((code = rw.Commit()) != 0) {
        QLIBC_ERR(code);
        return -1;
    }
    return removed;
}
