#include <sys/file.h>

#include "core/lock/lock_internal.h"

namespace qlibc {
namespace lock {

QLIBLOCKENTRY g_table[] = {
    {nullptr, "/tmp/lock/lock_dravinfo", 0x800, 0, 0},
    {nullptr, "/tmp/lock/lock_pw", 0x10, 0, 0},
    {nullptr, "/tmp/lock/lock_gr", 0x20, 0, 0},
    {nullptr, "/tmp/lock/lock_rc", 0x80, 0, 0},
    {nullptr, "/tmp/lock/lock_host", 0x100, 0, 0},
    {nullptr, "/tmp/lock/lock_smb", 0x40, 0, 0},
    {nullptr, "/tmp/lock/lock_exports", 0x200, 0, 0},
    {nullptr, "/tmp/lock/lock_nw", 0x400, 0, 0},
    {nullptr, "/tmp/lock/lock_apple", 0x1000, 0, 0},
    {nullptr, "/tmp/lock/lock_snmp", 0x2000, 0, 0},
    {nullptr, "/tmp/lock/lock_win", 0x4000, 0, 0},
    {nullptr, "/tmp/lock/lock_tapebkp", 0x8000, 0, 0},
    {nullptr, "/tmp/lock/lock_connect", 0x10000, 0, 0},
    {nullptr, "/tmp/lock/lock_usbidmap", 0x20000, 0, 0},
    {nullptr, "/tmp/lock/lock_duseruid", 0x40000, 0, 0},
    {nullptr, "/tmp/lock/lock_dusergid", 0x80000, 0, 0},
    {nullptr, "/tmp/lock/lock_fstab", 0x100000, 0, 0},
    {nullptr, "/tmp/lock/lock_hotswap", 0x200000, 0, 0},
    {nullptr, "/tmp/lock/lock_space", 0x400000, 0, 0},
    {nullptr, "/tmp/lock/lock_ttys1", 0x800000, 0, 0},
    {nullptr, "/tmp/lock/lock_srvmgr", 0x1000000, 0, 0},
    {nullptr, "/tmp/lock/lock_dravmount", 0x2000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkptask", 0x4000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkp_env", 0x8000000, 0, 0},
    {nullptr, "/tmp/lock/lock_pkg", 0x10000000, 0, 0},
    {nullptr, "/tmp/lock/lock_ftp_currlog", 0x20000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sshd_refernce", 0x40000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sftp_currlog", 0x80000000, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

int ReleaseRow(QLIBLOCKENTRY *row) {
    if (row->refcount > 1) {
        --row->refcount;
        return 0;
    }
    int code = flock(fileno(row->fp), LOCK_UN) != 0 ? QLIBC_E_UNLOCK : 0;
    if (fclose(row->fp) != 0) code = QLIBC_E_UNLOCK;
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
