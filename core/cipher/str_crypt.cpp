#include <cstring>

#include "core/cxx/log.h"

int DRAVStrCrypt(const char *sz, char *szOut, int cbOut) {
    if (sz == nullptr || szOut == nullptr) {
        qlibc::Log(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    size_t len = strlen(sz);
    // Strictly shorter than the room, so that the zero-filled output stays terminated.
    if (cbOut <= 0 || len >= static_cast<size_t>(cbOut)) {
        qlibc::Log(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, __func__, __LINE__);
        return -1;
    }
    int room = cbOut;
    return DRAVBufCrypt(sz, static_cast<int>(len), szOut, &room);
}
