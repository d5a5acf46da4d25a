/*
 * Runs one of three status calls into the caller's record and, when the creation time was asked
 * for but came back unset, fills it with the earliest of the other times. Those come from the same
 * record if the basic set was asked for too, else from a second call into a local record. If
 * either call fails, the error is recorded at the caller's place and the result is -1.
 */
#include "core/fs/fs_internal.h"

#include <cstring>

#include "core/platform/ext_stat.h"

namespace qlibc::fs {
namespace {

bool Earlier(int32_t sec, uint32_t nsec, const struct timespec &than) {
    if (sec != than.tv_sec) return sec < than.tv_sec;
    return static_cast<int32_t>(nsec) < than.tv_nsec;
}

int Call(StatCall call, const char *szPath, int fd, unsigned flags, DRAVSTAT *pSt) {
    const auto &ops = platform::ExtStat();
    switch (call) {
        case StatCall::Path:
            return ops.statPath(szPath, flags, pSt);
        case StatCall::PathNoFollow:
            return ops.statPathNoFollow(szPath, flags, pSt);
        case StatCall::Fd:
            return ops.statFd(fd, flags, pSt);
    }
    // Reached only by a value outside the enumeration, which then reads as a failed call.
    return -1;
}

}  // namespace

struct timespec FallbackCrtime(const DRAVSTAT &st) {
    struct timespec best = {st.st_mtime_sec, static_cast<int32_t>(st.st_mtime_nsec)};
    if (Earlier(st.st_ctime_sec, st.st_ctime_nsec, best))
        best = {st.st_ctime_sec, static_cast<int32_t>(st.st_ctime_nsec)};
    // An unset access time would win as the earliest: with modification 300, change 200 and access
    // 0 the result is 200, not 0.
    if (!TimeUnset(st.st_atime_sec) && Earlier(st.st_atime_sec, st.st_atime_nsec, best))
        best = {st.st_atime_sec, static_cast<int32_t>(st.st_atime_nsec)};
    return best;
}

int ExtStat(StatCall call, const char *szPath, int fd, unsigned flags, DRAVSTAT *pSt,
            std::source_location where) {
    if (Call(call, szPath, fd, flags, pSt) < 0) {
        ErrAt(QLIBC_E_READ, where);
        return -1;
    }
    if (!(flags & DRAVST_CRTIME) || !TimeUnset(pSt->st_crtime_sec)) return 0;
    struct timespec crtime;
    if (flags & DRAVST_BASIC) {
        crtime = FallbackCrtime(*pSt);
    } else {
        // The caller's record lacks the other times: ask for them apart. The
        // caseless bit stays, or a caseless lookup would fail here.
        DRAVSTAT own;
        // Zeroed first, so that an access time the call does not fill reads as unset.
        memset(&own, 0, sizeof(own));
        if (Call(call, szPath, fd, DRAVST_BASIC | (flags & DRAVST_IS_CASELESS), &own) < 0) {
            ErrAt(QLIBC_E_READ, where);
            return -1;
        }
        crtime = FallbackCrtime(own);
    }
    pSt->st_crtime_sec = static_cast<int32_t>(crtime.tv_sec);
    pSt->st_crtime_nsec = static_cast<uint32_t>(crtime.tv_nsec);
    return 0;
}

}  // namespace qlibc::fs
