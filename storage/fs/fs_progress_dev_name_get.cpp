#include "storage/storage_internal.h"

int DRAVFSProgressDevNameGet(const char *szDevPath, char *szName, int cbName) {
    if (szDevPath == nullptr || szName == nullptr || cbName <= 0) return -1;
    // A device under "/dev/" keeps its inner '/' as '.'; any other name gives
    // the text after its last '/'.
    const char *rest;
    if (std::string_view(szDevPath).starts_with("/dev/")) {
        rest = szDevPath + 5;
    } else {
        const char *slash = strrchr(szDevPath, '/');
        rest = slash != nullptr ? slash + 1 : szDevPath;
    }
    int i = 0;
    for (; rest[i] != '\0' && i < cbName - 1; ++i) szName[i] = rest[i] == '/' ? '.' : rest[i];
    szName[i] = '\0';
    return 0;
}
