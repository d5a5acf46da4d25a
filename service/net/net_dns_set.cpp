/*
 * Sets a single DNS server by wrapping it in a one-item list for DRAVNetDNSListSet, which
 * validates the address.
 */
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_service.h"

int DRAVNetDNSSet(const char *szServer) {
    if (szServer == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    if (list == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (QLIBCSzListPush(qlibc::InOut(list), szServer) < 0) return -1;
    return DRAVNetDNSListSet(list.get());
}
