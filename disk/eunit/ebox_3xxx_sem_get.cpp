#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>

#include "disk/eunit/eunit_internal.h"

int DRAVEBox3xxxSemGet(EBOX_HANDLE *pHandle, int *pSemid) {
    if (!QLIBC_CHECK_ARG(pHandle != nullptr, "((void *)0) != pHandle")) return 0;
    if (!QLIBC_CHECK_ARG(pSemid != nullptr, "((void *)0) != pSemid")) return 0;
    key_t key = static_cast<key_t>(0x10953726 + pHandle->host);
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (id >= 0) {
        if (semctl(id, 0, SETVAL, 1) != 0) return 0;
    } else if (errno == EEXIST) {
        // Another program made the set and may hold it now: its value stays.
        id = semget(key, 1, 0666);
        if (id < 0) return 0;
    } else {
        return 0;
    }
    *pSemid = id;
    return 1;
}
