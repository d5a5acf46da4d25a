/*
 * Turns the section names of a configuration file into a linked list and returns the number of
 * nodes. The names are first gathered in a string list, then each is copied into a node of its
 * own. The caller owns the nodes and releases them with DRAVDDNSListFree.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_service.h"

int DRAVDDNSEnumSection(const char *szFile, DRAV_DDNS_SECTION **ppList) {
    constexpr const char kOp[] = "DRAVDDNSEnumSection";
    if (szFile == nullptr || ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (!names) {
        QLIBC_LOG_OP_AT(LOG_ERR, kOp,
                        ": cannot allocate space for %s, drav_error=[%X], errno=%s/%d\n", szFile,
                        QLIBCErrGet(), strerror(errno), errno);
        return -1;
    }
    int rc = QLIBCFileEnumSection(szFile, qlibc::InOut(names));
    if (rc < 0) {
        QLIBC_LOG_OP_AT(LOG_ERR, kOp, ": Failed to enum %s, ret=%d, drav_error=[%X], errno=%s/%d\n",
                        "/etc/ddns.conf", rc, QLIBCErrGet(), strerror(errno), errno);
        return -1;
    }
    DRAV_DDNS_SECTION *pHead = nullptr;
    int count = 0;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        if (name == nullptr) {
            QLIBC_LOG_OP_AT(LOG_ERR, kOp, ": cannot get DDNSname from list, drav_error=[%X]\n",
                            QLIBCErrGet());
            continue;
        }
        auto *pNode = static_cast<DRAV_DDNS_SECTION *>(calloc(1, sizeof(DRAV_DDNS_SECTION)));
        if (pNode == nullptr) {
            // A partial list would pass for the whole one.
            DRAVDDNSListFree(pHead);
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        (void)qlibc::CopyCut(pNode->szName, name);
        // Nodes go on the front, so the list runs against the file's order: sections a, b, c come
        // out as c, b, a.
        pNode->pNext = pHead;
        pHead = pNode;
        ++count;
    }
    // With nothing counted, *ppList stays as the caller left it, so the count has to be checked
    // before the list is used.
    if (count > 0) *ppList = pHead;
    return count;
}
