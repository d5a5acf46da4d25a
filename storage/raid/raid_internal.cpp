/*
 * Carries the steps the RAID modules share: checking device and array paths, translating levels,
 * opening arrays, matching names, and preparing and running commands. The helpers that take a
 * source location pass it on, so messages and error codes point at the caller and not at this
 * place. FitCommand and RunArgv write no message of their own and answer through their results
 * alone. ReadArrayToChange builds on DRAVRaidInfoGet and puts the record into the caller's owner.
 */
#include "storage/raid/raid_internal.h"

#include <glob.h>

#include <cstdarg>

#include <cstdio>
#include <cstring>

#include "core/cxx/child.h"

namespace drav::raid {

bool CheckArrayPath(int prio, const char *szPath, int *pNumber, std::source_location where) {
    // Matching ends with the number, so text behind it is accepted: "/dev/md2p1" gives 2.
    if (sscanf(szPath, "/dev/md%d", pNumber) == 1) return true;
    ::qlibc::LogAt(where, prio, "invalide path %s, errno=%m", szPath);
    ::qlibc::ErrAt(drav::storage::kErrBadPath, where);
    return false;
}

bool AreDevices(std::initializer_list<const char *> names, std::source_location where) {
    // Stops at the first refusal; with no names at all the answer is true.
    for (const char *name : names)
        if (!::qlibc::names::IsDevPath(name, where)) return false;
    return true;
}

bool AreListDevices(const QLIBSZLIST *pList, const char *szWord, std::source_location where) {
    for (int i = 0; i < pList->nItem; ++i) {
        const char *item = QLIBCSzListGet(pList, i);
        // A null item must not reach strcmp; it goes on to the device check instead.
        if (szWord != nullptr && item != nullptr && strcmp(item, szWord) == 0) continue;
        if (!AreDevices({item}, where)) return false;
    }
    return true;
}

// The result is a bit, so that levels can be combined in a mask as kResyncLevels does.
int LevelBitFromKernel(int kernelLevel) {
    switch (kernelLevel) {
        case 0:
            return DRAV_RAID_LEVEL_0;
        case 1:
            return DRAV_RAID_LEVEL_1;
        case 5:
            return DRAV_RAID_LEVEL_5;
        case 6:
            return DRAV_RAID_LEVEL_6;
        case 10:
            return DRAV_RAID_LEVEL_10;
        // The md driver numbers linear arrays -1.
        case -1:
            return DRAV_RAID_LEVEL_LINEAR;
        default:
            return 0;
    }
}

void RequestFailed(const char *szWhat, std::source_location where) {
    // Relies on the errno of the failed request, so no other call may come between. ENODEV is
    // recorded without a message because callers such as Fill take it as "no array runs".
    if (errno == ENODEV) {
        ::qlibc::ErrAt(drav::storage::kErrNoArray, where);
        return;
    }
    ::qlibc::LogAt(where, LOG_DEBUG, "%s, errno=%m", szWhat);
    ::qlibc::ErrAt(drav::storage::kErrRequest, where);
}

int OpenArray(int prio, const char *szPath, std::source_location where) {
    // O_CLOEXEC keeps programs started later from inheriting the descriptor. The caller has to
    // close it.
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ::qlibc::LogAt(where, prio, "Failed to open %s, errno=%m", szPath);
        ::qlibc::ErrAt(QLIBC_E_OPEN, where);
    }
    return fd;
}

bool GlobSorted(const char *szPattern, std::vector<std::string> *pNames,
                std::source_location where) {
    ::qlibc::Glob g;
    int rc = g.Run(szPattern);
    // No match leaves *pNames as it was.
    if (rc == GLOB_NOMATCH) return true;
    if (rc != 0) {
        ::qlibc::LogAt(where, LOG_DEBUG, "failed to glob '%s', errno=%m", szPattern);
        ::qlibc::ErrAt(drav::storage::kErrRequest, where);
        return false;
    }
    // Names are appended, so whatever the vector already held stays in front.
    for (size_t i = 0; i < g.Count(); ++i) pNames->emplace_back(g.Path(i));
    return true;
}

}  // namespace drav::raid

namespace drav::raid {

bool FitCommand(std::string *pText, size_t cbBuf, const char *szFormat, ...) {
    std::vector<char> buf(cbBuf);
    va_list ap;
    va_start(ap, szFormat);
    int n = vsnprintf(buf.data(), cbBuf, szFormat, ap);
    va_end(ap);
    // vsnprintf returns the length of the uncut text, without the terminator: with cbBuf 16, a
    // result of 15 fits and 16 has lost a character. *pText is unchanged on refusal.
    if (n < 0 || static_cast<size_t>(n) >= cbBuf) return false;
    pText->assign(buf.data(), static_cast<size_t>(n));
    return true;
}

int RunArgv(const std::vector<std::string> &argv, int *pRaw, const char *szLog) {
    ::qlibc::proc::ChildPlan plan;
    if (szLog != nullptr) {
        plan.outTo = {::qlibc::proc::OutFile::How::kTruncate, szLog, 0644, true};
        plan.errToOut = true;
    }
    int status = -1;
    bool ran = ::qlibc::proc::Run(argv, plan, &status);
    if (pRaw != nullptr) *pRaw = ran ? status : -1;
    // Only a child that ran leaves a wait status worth decoding: an exit with 2 gives the raw
    // value 512 and the result 2.
    if (!ran) return -1;
    return ::qlibc::proc::ExitStatus(status);
}

}  // namespace drav::raid

namespace drav::raid {

bool ReadArrayToChange(const char *szPath, RaidInfoPtr *pInfo, std::source_location where) {
    RAID_INFO *raw = nullptr;
    int rc = DRAVRaidInfoGet(szPath, &raw);
    // Done before the result is tested, so a record held from earlier is released even on failure,
    // when raw is still null and the owner ends up empty.
    pInfo->reset(raw);
    if (rc == 1 && raw != nullptr) return true;
    ::qlibc::LogAt(where, LOG_ERR, "Failed to get RAID '%s' info. Can not add disk into it. ",
                   szPath);
    return false;
}

}  // namespace drav::raid
