/*
 * Enumerates the enclosures and hands them back serialized in a malloc'd buffer that the caller
 * must free. The needed size is not computed: buffers of 1024, 2048 and so on up to 10240 bytes
 * are tried in turn. The result is the size of the buffer, not the length used.
 */
#include <cerrno>
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureSerializedListGet(void **ppBuf) {
    if (!QLIBC_CHECK_ARG(ppBuf != nullptr, "((void *)0) != ppBuf")) return -1;
    ENCLOSURE_LIST *list = nullptr;
    int complete = 0;
    if (DRAVEnclosureEnumByValidLink(&list, &complete) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum enclosure lists");
        return -1;
    }
    constexpr int kTries = 10;
    for (int i = 1; i <= kTries; i++) {
        int size = 1024 * i;
        void *buf = malloc(static_cast<size_t>(size));
        if (buf == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to create intra-process memory, %d", errno);
            if (list != nullptr) DRAVEnclosureListFree(list);
            return -1;
        }
        // A failure for a reason other than space also leads to the next size.
        if (EnclosureListSerialize(list, buf, size) >= 0) {
            if (list != nullptr) DRAVEnclosureListFree(list);
            *ppBuf = buf;
            return size;
        }
        free(buf);
    }
    QLIBC_LOG(LOG_ERR, "serialize too many times, exceed our default limit %d, %d", kTries, errno);
    if (list != nullptr) DRAVEnclosureListFree(list);
    return -1;
}
