/*
 * Fills a caller's config struct from the section of the task file that bears the task's name. The
 * section is read under an exclusive lock into a hash, and each known key found there is then
 * copied or converted into its field. A key that is absent leaves its field as it was, so the
 * caller sets any defaults beforehand. The result is that of the section read, or 0 with nothing
 * filled when the task file is absent or not a regular file.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "core/cxx/fixed.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_share.h"

namespace {

constexpr const char kTaskFile[] = "/usr/drav/etc/lunbkp/lunbkptask.conf";

// Taking the field by reference to its array keeps the size N in the type, which a plain pointer
// would lose.
template <size_t N>
void Text(const QLIBSZHASH *pHash, const char *szKey, char (&field)[N]) {
    if (const char *v = QLIBCSzHashGetValue(pHash, szKey)) (void)qlibc::CopyCut(field, v);
}

// Base 10 with no end pointer: "12abc" gives 12, and text without digits gives 0.
template <class T, class Conv>
void Number(const QLIBSZHASH *pHash, const char *szKey, T *pField, Conv conv) {
    if (const char *v = QLIBCSzHashGetValue(pHash, szKey))
        *pField = static_cast<T>(conv(v, nullptr, 10));
}

}  // namespace

int DRAVISCSILunBkpTaskConfigGet(const char *szTask, DRAV_LUNBKP_TASKCONFIG *pConfig) {
    if (szTask == nullptr || pConfig == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    struct stat st;
    if (stat(kTaskFile, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    qlibc::SzHashPtr keys(QLIBCSzHashAlloc(1024));
    if (!keys) {
        QLIBC_LOG(LOG_ERR, "out of memory");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    qlibc::NamedLock lock(qlibc::kLunBkpTaskLock, qlibc::LockMode::kExclusive, 300);
    if (!lock.Held()) {
        QLIBC_LOG(LOG_ERR, "lock %s fail", kTaskFile);
        return -1;
    }
    int n = QLIBCFileGetSection(kTaskFile, szTask, qlibc::InOut(keys));
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get section '%s' of %s, errno=0X%X", szTask, kTaskFile,
                  QLIBCErrGet());
    } else if (n > 0) {
        const QLIBSZHASH *h = keys.get();
        Text(h, "lunname", pConfig->lunname);
        Text(h, "full_path", pConfig->full_path);
        Text(h, "backup_user", pConfig->backup_user);
        Text(h, "last_bkp_time", pConfig->last_bkp_time);
        Text(h, "bkp_server", pConfig->bkp_server);
        Text(h, "bkp_ip", pConfig->bkp_ip);
        Text(h, "server_passwd", pConfig->server_passwd);
        Number(h, "last_bkp_result", &pConfig->last_bkp_result, strtol);
        Number(h, "stage", &pConfig->stage, strtol);
        Number(h, "dest_type", &pConfig->dest_type, strtol);
        // strtoll, because a value above 2147483647 would not fit where long has 32 bits.
        Number(h, "lunsize", &pConfig->lunsize, strtoll);
        Number(h, "schedule_id", &pConfig->schedule_id, strtol);
    }
    return n;
}
