/*
 * Runs single operations on a group's metadata store: each call checks its arguments, opens the
 * store through an OpenStore on the stack, goes through the operation table that the open filled
 * in, and closes the descriptor when the object leaves scope. Nothing stays open or cached between
 * calls, so each one that opens the store reads the header afresh.
 */
#include <fcntl.h>

#include "storage/space/space_internal.h"

namespace {

// The store of the group, open for one operation and closed after it.
class OpenStore {
  public:
    OpenStore(const char *szVgPath, int flags) {
        // The zeroed struct would mean descriptor 0, which the destructor would close if the open
        // returned before setting its own.
        meta_.fd = -1;
        (void)qlibc::CopyCut(meta_.szPath, szVgPath);
        ok_ = DRAVSpacePoolMetaOpen(szVgPath, flags, &meta_, &ops_) == 0;
    }
    ~OpenStore() { DRAVSpacePoolMetaClose(&meta_); }
    // A copy would hold the same descriptor and close it a second time.
    OpenStore(const OpenStore &) = delete;
    OpenStore &operator=(const OpenStore &) = delete;
    bool Ok() const { return ok_; }
    POOL_META *Meta() { return &meta_; }
    const POOL_META_OPS &Ops() const { return ops_; }

  private:
    POOL_META meta_ = {};
    POOL_META_OPS ops_ = {};
    bool ok_ = false;
};

}  // namespace

int DRAVSpacePoolMetaEnum(const char *szVgPath, QLIBSZHASH **ppHash) {
    if (szVgPath == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    OpenStore store(szVgPath, O_RDONLY);
    if (!store.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    if (store.Ops().fnMetaEnum(store.Meta(), ppHash) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum meta from %s", szVgPath);
        return -1;
    }
    return 0;
}

int DRAVSpacePoolMetaGet(const char *szVgPath, const POOL_META_QUERY *pQuery, char *szBuf,
                         int cbBuf) {
    if (szVgPath == nullptr || pQuery == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Nothing to look for counts as no match, without opening the store.
    if (pQuery->szKey == nullptr && pQuery->szValue == nullptr) return 0;
    OpenStore store(szVgPath, O_RDONLY);
    if (!store.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to read meta operator: %s", szVgPath);
        return -1;
    }
    int rc = 0;
    // The key wins when both are set. The result is 1 for a match, 0 for none with szBuf
    // untouched, and negative for a failure.
    if (pQuery->szKey != nullptr) {
        rc = store.Ops().fnMetaGetValue(store.Meta(), pQuery->szKey, szBuf, cbBuf);
        if (rc < 0) QLIBC_LOG(LOG_ERR, "Failed to get meta: %s (key: %s)", szVgPath, pQuery->szKey);
    } else {
        rc = store.Ops().fnMetaGetKey(store.Meta(), pQuery->szValue, szBuf, cbBuf);
        if (rc < 0)
            QLIBC_LOG(LOG_ERR, "Failed to get meta: %s (value: %s)", szVgPath, pQuery->szValue);
    }
    return rc;
}

int DRAVSpacePoolMetaDelete(const char *szVgPath, const char *szKey) {
    if (szVgPath == nullptr || szKey == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    OpenStore store(szVgPath, O_RDWR);
    if (!store.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", szVgPath);
        return -1;
    }
    // Zero means the key was absent and passes as success, so a repeated delete also returns 0.
    if (store.Ops().fnMetaDelete(store.Meta(), szKey) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to delete meta: %s (key: %s)", szVgPath, szKey);
        return -1;
    }
    return 0;
}
