/*
 * Holds the rows of the named locks and gives a held row back. A take fills a row's stream, count
 * and operation; ReleaseRow counts the takes down and, at the last one, unlocks the file and
 * either hands the stream to the row's kept file or closes it.
 */
#include <sys/file.h>

#include "core/lock/lock_internal.h"

namespace qlibc {
namespace lock {

// TryOnce takes several asked locks in this row order, so moving a row changes the order in which
// a process gets them.
QLIBLOCKENTRY g_table[] = {
    {nullptr, "/tmp/lock/lock_dravinfo", kDravInfoLock, 0, 0},
    {nullptr, "/tmp/lock/lock_pw", kPwLock, 0, 0},
    {nullptr, "/tmp/lock/lock_gr", kGrLock, 0, 0},
    {nullptr, "/tmp/lock/lock_rc", kRcLock, 0, 0},
    {nullptr, "/tmp/lock/lock_host", kHostLock, 0, 0},
    {nullptr, "/tmp/lock/lock_smb", kSmbLock, 0, 0},
    {nullptr, "/tmp/lock/lock_exports", kExportsLock, 0, 0},
    {nullptr, "/tmp/lock/lock_nw", kNwLock, 0, 0},
    {nullptr, "/tmp/lock/lock_apple", kAppleLock, 0, 0},
    {nullptr, "/tmp/lock/lock_snmp", kSnmpLock, 0, 0},
    {nullptr, "/tmp/lock/lock_win", kWinLock, 0, 0},
    {nullptr, "/tmp/lock/lock_tapebkp", kTapeBkpLock, 0, 0},
    {nullptr, "/tmp/lock/lock_connect", kConnectLock, 0, 0},
    {nullptr, "/tmp/lock/lock_usbidmap", kUsbIdMapLock, 0, 0},
    {nullptr, "/tmp/lock/lock_duseruid", kDUserUidLock, 0, 0},
    {nullptr, "/tmp/lock/lock_dusergid", kDUserGidLock, 0, 0},
    {nullptr, "/tmp/lock/lock_fstab", kFstabLock, 0, 0},
    {nullptr, "/tmp/lock/lock_hotswap", kHotswapLock, 0, 0},
    {nullptr, "/tmp/lock/lock_space", kSpaceLock, 0, 0},
    {nullptr, "/tmp/lock/lock_ttys1", kTtyS1Lock, 0, 0},
    {nullptr, "/tmp/lock/lock_srvmgr", kSrvMgrLock, 0, 0},
    {nullptr, "/tmp/lock/lock_dravmount", kDravMountLock, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkptask", kLunBkpTaskLock, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkp_env", kLunBkpEnvLock, 0, 0},
    {nullptr, "/tmp/lock/lock_pkg", kPkgLock, 0, 0},
    {nullptr, "/tmp/lock/lock_ftp_currlog", kFtpCurrLogLock, 0, 0},
    {nullptr, "/tmp/lock/lock_sshd_refernce", kSshdReferenceLock, 0, 0},
    {nullptr, "/tmp/lock/lock_sftp_currlog", kSftpCurrLogLock, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

int ReleaseRow(QLIBLOCKENTRY *row) {
    // Taken twice, the row has refcount 2: the first release leaves 1 and the file locked, the
    // second goes on to the unlock.
    if (row->refcount > 1) {
        --row->refcount;
        return 0;
    }
    // Closing alone would not free the lock while a forked child still shares the open file.
    int code = flock(fileno(row->fp), LOCK_UN) != 0 ? QLIBC_E_UNLOCK : 0;
    KeptFile &kept = KeptOf(row);
    // After a failed unlock the stream is closed instead, since a kept file must hold no lock.
    if (code == 0 && kept.watched && kept.fp == nullptr)
        kept.fp.reset(row->fp);
    else if (fclose(row->fp) != 0)
        code = QLIBC_E_UNLOCK;
    // Either branch has given the stream away, so the row is cleared even when an error is
    // returned.
    row->fp = nullptr;
    row->refcount = 0;
    row->op = 0;
    return code;
}

}  // namespace lock

void CloseNamedLockFiles() {
    (void)QLIBCFileLockCloseAll();
}

}  // namespace qlibc
