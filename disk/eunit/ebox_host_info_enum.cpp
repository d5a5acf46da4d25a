/*
 * Finds the SCSI hosts, makes a record for each usable one and merges the records into units. The
 * result is the number of units, or -1 when the hosts cannot be listed. With 0 the list may still
 * hold unmerged chip records, so the caller has to free it then too.
 */
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

bool ScsiHosts(std::vector<std::string> *pHosts) {
    const auto each = [pHosts](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (fnmatch("host*", m.name, 0) == 0) pHosts->emplace_back(m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(kHostDir, each)) return false;
    // Sorted as text, so host10 comes before host2.
    std::sort(pHosts->begin(), pHosts->end());
    return true;
}

}  // namespace drav::eunit

int DRAVEBoxHostInfoEnum(EBOX_HOST_INFO **ppList) {
    using namespace drav::eunit;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    std::vector<std::string> hosts;
    if (!ScsiHosts(&hosts)) return -1;
    // New records go behind those already in the caller's list, so *ppList must be null or a valid
    // list on entry.
    EBOX_HOST_INFO **tail = ppList;
    while (*tail != nullptr) tail = &(*tail)->next;
    for (const std::string &host : hosts) {
        char name[256];
        qlibc::CopyCut(name, host.c_str());
        auto *rec = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
        if (rec == nullptr) {
            QLIBC_ERR(QLIBC_E_NOMEM);
            continue;
        }
        // A host that is no supported chip with disks is no error: skipped.
        if (!EBoxHostInfoInit(name, rec)) {
            DRAVEBoxHostInfoFree(rec);
            continue;
        }
        *tail = rec;
        tail = &rec->next;
    }
    EBOX_HOST_INFO *units = DRAVEBoxHostInfoMerge(*ppList);
    if (units == nullptr) return 0;
    // The units are records of their own, so the chip records can go.
    DRAVEBoxHostInfoFree(*ppList);
    *ppList = units;
    int count = 0;
    for (EBOX_HOST_INFO *u = units; u != nullptr; u = u->next) ++count;
    return count;
}
