/*
 * Compares a folder's full size with the space available on a target volume, returning 1 when the
 * folder is larger and 0 otherwise.
 */
#include <string>

#include "storage/storage_internal.h"

int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szBasePath,
                          const char *szTargetVolume) {
    if (szFolder == nullptr || szBasePath == nullptr || szTargetVolume == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, "CheckTargetFolderSize", " Bad parameters.");
        return -1;
    }
    std::string path = std::string(szBasePath) + "/";
    // Base "/a", subfolder "b" and folder "c" give "/a/b/c"; a null subfolder gives "/a/c".
    if (szSubFolder != nullptr) path += std::string(szSubFolder) + "/";
    path += szFolder;
    return DRAVFSGetFullDirSize(path.c_str()) > DRAVFSGetFSAvailSize(szTargetVolume) ? 1 : 0;
}
