#include "storage/storage_internal.h"

int DRAVFSGetExtVersion(const char *szDevPath) {
    int type = DRAVFSGetExtType(szDevPath);
    return type == 2 || type == 3 ? type : -1;
}
