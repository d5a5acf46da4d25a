/*
 * Stores the entries of one kind while keeping those of the other. Both sections share one file
 * that is rewritten whole, so the other kind is read back first and written out again.
 */
#include <sys/stat.h>

#include "core/cxx/file.h"
#include "scheduler/power/power_internal.h"

int DRAVAutoPowerConfSet(int kind, int count, const DRAV_POWER_SCHED *pEntries) {
    if (count < 0 || (count > 0 && pEntries == nullptr)) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_POWER_SCHED other[DRAV_POWER_SCHED_MAX];
    const int otherKind = kind == DRAV_POWER_KIND_ON ? DRAV_POWER_KIND_OFF : DRAV_POWER_KIND_ON;
    int otherCount = DRAVAutoPowerConfGet(otherKind, DRAV_POWER_SCHED_MAX, other);
    if (otherCount < 0) otherCount = 0;
    // The sections are written on first, then off, whichever kind is set: two new on entries with
    // three stored off entries give counts 2 and 3, and the result 5.
    const DRAV_POWER_SCHED *on = kind == DRAV_POWER_KIND_ON ? pEntries : other;
    const DRAV_POWER_SCHED *off = kind == DRAV_POWER_KIND_ON ? other : pEntries;
    const int onCount = kind == DRAV_POWER_KIND_ON ? count : otherCount;
    const int offCount = kind == DRAV_POWER_KIND_ON ? otherCount : count;

    // The file is replaced whole and at once, never through a shared temporary name.
    struct stat st;
    // A regular file keeps its owner; lstat does not follow a symbolic link, so a link is treated
    // like a missing file.
    qlibc::file::FileOwner owner = lstat(drav::power::kConfFile, &st) == 0 && S_ISREG(st.st_mode)
                                       ? qlibc::file::OwnerOf(st)
                                       : qlibc::file::NewFileOwner();
    qlibc::file::Rewrite rw;
    int code = rw.Open(drav::power::kConfFile, owner);
    if (code != 0) return QLIBC_FAIL(code);
    if (DRAVAutoPowerSectionWrite(rw.Stream(), DRAV_POWER_KIND_ON, onCount, on) != 0 ||
        DRAVAutoPowerSectionWrite(rw.Stream(), DRAV_POWER_KIND_OFF, offCount, off) != 0)
        return QLIBC_FAIL(QLIBC_E_WRITE);
    code = rw.Commit();
    if (code != 0) return QLIBC_FAIL(code);
    return onCount + offCount;
}
