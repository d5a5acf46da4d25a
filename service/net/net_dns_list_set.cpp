/*
 * Replaces the static DNS servers: it checks the whole list, writes the static resolver file and
 * then sets the mode to static. The file must be committed before the mode changes, because
 * DRAVNetDNSModeSet runs the update that copies the file and then deletes it.
 */
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "service/net/net_internal.h"

int DRAVNetDNSListSet(QLIBSZLIST *pList) {
    if (pList == nullptr || pList->nItem < 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (int i = 0; i < pList->nItem; ++i) {
        const char *szServer = QLIBCSzListGet(pList, i);
        if (szServer == nullptr || szServer[0] == '\0' || DRAVNetIPFamilyGet(szServer) == 0)
            return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    qlibc::file::Rewrite rw;
    int code = rw.Open(drav::net::kResolvStatic, qlibc::file::NewFileOwner());
    for (int i = 0; code == 0 && i < pList->nItem; ++i)
        code = qlibc::file::PutText(rw.Stream(),
                                    std::string("nameserver\t") + QLIBCSzListGet(pList, i) + "\n");
    if (code == 0) code = rw.Commit();
    if (code != 0) return QLIBC_FAIL(code);
    return DRAVNetDNSModeSet("static") == 0 ? 0 : -1;
}
