#include <cstring>

#include "core/cxx/log.h"

int DRAVStrCrypt(const char *sz, char *szOut, int cbOut) {
    if (sz == nullptr || szOut == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__ " DRAVStrCrypt", ": wrong parameters");
        return -1;
    }
    size_t len = strlen(sz);
    // Strictly shorter than the room, so that the zero-filled output stays terminated.
    if (cbOut <= 0 || len >= static_cast<size_t>(cbOut)) {
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__ " DRAVStrCrypt", ": iLen is not enough!!");
        return -1;
    }
    int room = cbOut;
    return DRAVBufCrypt(sz, static_cast<int>(len), szOut, &room);
}
