/*
 * Turns a file system name into its id, logging a null or unknown name and returning -1 for it.
 */
#include "storage/storage_internal.h"

int DRAVFSGetFSIdByName(const char *szFSName) {
    int id = drav::storage::FsIdFromName(szFSName);
    if (id < 0)
        QLIBC_LOG(LOG_ERR, "%s is not valid file system name.", szFSName ? szFSName : "(null)");
    return id;
}
