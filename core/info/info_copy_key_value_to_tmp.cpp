#include "core/cxx/file.h"
#include "core/info/info_internal.h"

using namespace qlibc::file;

int QLIBCINFOCopyKeyValueToTmp(const char *szKey) {
    if (szKey == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path;
    if (!qlibc::info::TmpCopyPath(szKey, &path)) return -1;
    char szValue[64] = {};
    if (QLIBCFileGetKeyValue(qlibc::info::kInfoFile, szKey, szValue, sizeof(szValue), 0) <= 0)
        return -1;

    // The copy is written whole beside its name and renamed over it, so that its
    // readers never see it empty or half written. /tmp is every account's: only
    // a copy of root's own keeps its owner and mode, never one an account put
    // there first, which would then own the value root reads back.
    const FileOwner owner = OwnerOrDefault(path.c_str(), NewFileOwner());
    Rewrite rw;
    if (int code = rw.Open(path.c_str(), owner)) {
        QLIBC_LOG(LOG_ERR, "failed to create/truncate file %s", (path + ".XXXXXX").c_str());
        return QLIBC_FAIL(code);
    }
    if (PutText(rw.Stream(), szValue) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write %s to file %s", szValue, rw.TempName().c_str());
        return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    std::string temp = rw.TempName();
    if (int code = rw.Commit()) {
        if (code == QLIBC_E_RENAME)
            QLIBC_LOG(LOG_ERR, "failed to rename %s to %s", temp.c_str(), path.c_str());
        else
            QLIBC_LOG(LOG_ERR, "failed to write %s to file %s", szValue, temp.c_str());
        return QLIBC_FAIL(code);
    }
    return 0;
}
