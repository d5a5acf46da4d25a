/*
 * Fills user records from the C library's passwd and shadow lookups instead of the cache.
 * FillFromSystem and FillFromUid differ only in the lookup they pass to FromPasswd, which finds
 * the passwd entry and hands it to Fill for the shadow part. Both stages run through
 * WithGrowingBuffer, whose buffer belongs to the caller because the strings of the found entry
 * point into it.
 */
#include <pwd.h>
#include <shadow.h>

#include <cerrno>
#include <cstdlib>

#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "share/user/user_internal.h"

namespace drav::user {
namespace {

constexpr int kFirstBuffer = 4096;
// Starting at 4096 bytes, 16 doublings end at 268435456, which still fits an int; the lookup runs
// at most 17 times.
constexpr int kMaxDoublings = 16;

// Calls lookup with a buffer that doubles while it answers ERANGE: its result,
// ERANGE after too many doublings, ENOMEM when the buffer cannot grow.
template <class F>
int WithGrowingBuffer(F &&lookup, qlibc::MallocPtr<> *pBuf) {
    int cb = kFirstBuffer;
    pBuf->reset(static_cast<char *>(malloc(static_cast<size_t>(cb))));
    if (*pBuf == nullptr) return ENOMEM;
    for (int doublings = 0;; ++doublings) {
        int rc = lookup(pBuf->get(), static_cast<size_t>(cb));
        if (rc != ERANGE) return rc;
        if (doublings == kMaxDoublings) return ERANGE;
        // Ownership is released to QLIBCRealloc before the reset, so the old block is not freed
        // twice.
        cb *= 2;
        // The old block is freed when it cannot grow.
        pBuf->reset(static_cast<char *>(QLIBCRealloc(pBuf->release(), cb)));
        if (*pBuf == nullptr) return ENOMEM;
    }
}

int Fill(DRAVUSER **ppUser, const struct passwd &pw) {
    struct spwd sp, *found = nullptr;
    qlibc::MallocPtr<> buf;
    int rc = WithGrowingBuffer(
        [&](char *b, size_t cb) { return getspnam_r(pw.pw_name, &sp, b, cb, &found); }, &buf);
    if (rc == ERANGE)
        QLIBC_LOG(LOG_ERR, "getspnam_r failed. [%s]. Too many buffer needed.", pw.pw_name);
    // A failed shadow lookup is not an error for the caller: the record is still made, with no
    // password, expiry -1 and flag 0.
    if (rc != 0) found = nullptr;
    int result;
    if (found != nullptr) {
        // Whole days since the epoch, the unit of the shadow fields: 1728000000 seconds give day
        // 20000. With a last change on day 19998 and a minimum age of 7, 2 < 7 passes 1.
        long today = static_cast<long>(qlibc::platform::Machine().now()) / 86400;
        result = DRAVUserAlloc(ppUser, pw.pw_name, sp.sp_pwdp, pw.pw_uid, pw.pw_gid, pw.pw_gecos,
                               pw.pw_dir, pw.pw_shell, static_cast<int>(sp.sp_expire),
                               today - sp.sp_lstchg < sp.sp_min ? 1 : 0, nullptr);
    } else {
        result = DRAVUserAlloc(ppUser, pw.pw_name, nullptr, pw.pw_uid, pw.pw_gid, pw.pw_gecos,
                               pw.pw_dir, pw.pw_shell, -1, 0, nullptr);
    }
    return result;
}

template <class F>
int FromPasswd(DRAVUSER **ppUser, F &&lookup, bool byUid, const char *szWhat) {
    struct passwd pw, *found = nullptr;
    qlibc::MallocPtr<> buf;
    int rc =
        WithGrowingBuffer([&](char *b, size_t cb) { return lookup(&pw, b, cb, &found); }, &buf);
    // byUid only chooses the log text; the lookup itself is already fixed by the caller.
    if (rc == ERANGE && byUid)
        QLIBC_LOG(LOG_ERR, "getpwuid_r failed. [%s]. Too many buffer needed.", szWhat);
    else if (rc == ERANGE)
        QLIBC_LOG(LOG_ERR, "getpwnam_r failed. [%s]. Too many buffer needed.", szWhat);
    if (rc == ERANGE || rc == ENOMEM) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // The reentrant lookups return 0 with a null result when there is no such entry, so rc tells a
    // missing user from a failed lookup.
    if (found == nullptr) return QLIBC_FAIL(rc == 0 ? drav::share::kErrNoUser : QLIBC_E_CHILD);
    // pw's strings live in buf, so Fill has to run before buf goes out of scope.
    return Fill(ppUser, pw);
}

}  // namespace

int FillFromSystem(DRAVUSER **ppUser, const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szUserName") ||
        !QLIBC_CHECK_ARG(nullptr != ppUser, "NULL != ppUser"))
        return -1;
    return FromPasswd(
        ppUser,
        [&](struct passwd *p, char *b, size_t cb, struct passwd **r) {
            return getpwnam_r(szName, p, b, cb, r);
        },
        false, szName);
}

int FillFromUid(unsigned uid, DRAVUSER **ppUser) {
    // The decimal text serves only the log message; the lookup uses the number.
    std::string text = std::to_string(uid);
    return FromPasswd(
        ppUser,
        [&](struct passwd *p, char *b, size_t cb, struct passwd **r) {
            return getpwuid_r(uid, p, b, cb, r);
        },
        true, text.c_str());
}

}  // namespace drav::user
