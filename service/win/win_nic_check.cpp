/*
 * Cuts the caller's list down to the interfaces that are up and returns how many items it then
 * holds, or -1.
 */
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"
#include "service/win/win_neighbours.h"

int DRAVWinNicCheck(QLIBSZLIST *pList) {
    if (!QLIBC_CHECK_ARG(nullptr != pList, "((void *)0) != pList")) return -1;
    std::vector<std::string> up;
    if (!drav::win::UpInterfaces(&up)) return -1;
    qlibc::SzListPtr present(QLIBCSzListAlloc(1024));
    if (!present) return -1;
    // A failed push ends the check, because a partial list would drop an interface that is up.
    for (const std::string &name : up)
        if (QLIBCSzListPush(qlibc::InOut(present), name.c_str()) < 0) return -1;
    if (QLIBCSzListAnd(pList, present.get(), 0) == nullptr) return -1;
    return pList->nItem;
}
