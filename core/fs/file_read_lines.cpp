#include <cstdio>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"

int QLIBCFileReadLines(const char *szPath, QLIBSZLIST **ppList) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(nullptr != ppList && nullptr != *ppList,
                         "((void *)0) != ppList && ((void *)0) != *ppList"))
        return -1;
    qlibc::FilePtr fp(fopen(szPath, "re"));
    if (!fp) return QLIBC_FAIL(QLIBC_E_OPEN);
    // A line longer than the buffer comes as several items; each keeps what
    // it holds of the newline.
    char buf[1024];
    while (fgets(buf, sizeof(buf), fp.get()) != nullptr)
        if (QLIBCSzListPush(ppList, buf) < 0) return -1;
    return ferror(fp.get()) ? -1 : 0;
}
