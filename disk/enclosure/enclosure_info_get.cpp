/*
 * Fills an enclosure record for one expander from sysfs and an SMP phy listing. The handler is
 * read first, because its SAS address drives the phy query; the phy list then feeds two passes,
 * one linking ports to remote expanders and one putting disk numbers into slots. Both passes turn
 * a phy into a slot code with EnclosureModelPhySlotGet, where 1 to 4 are ports, 6 to 17 disks and
 * 19 to 20 caches. The record must already carry its kind, counts and arrays, as
 * DRAVEnclosureInfoInit sets them.
 */
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/enclosure/enclosure_internal.h"

namespace {

bool IsPort(int v) {
    return v >= 1 && v <= 4;
}

// The name of the expander whose SAS address is ullAddr ("expander-..."), or
// "" when none has it; false for a failed glob.
bool RemoteExpanderFind(uint64_t ullAddr, std::string *pName) {
    const char *pattern = "/sys/class/sas_device/expander-*/sas_address";
    pName->clear();
    qlibc::Glob g;
    int rc = g.Run(pattern);
    if (rc == GLOB_NOMATCH) return true;
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "error in glob function error:%d path:%s", rc, pattern);
        return false;
    }
    for (size_t i = 0; i < g.Count(); i++) {
        unsigned long long addr = 0;
        std::string line;
        // An entry whose file is gone by now is passed over, and the search goes on.
        if (qlibc::FirstLine(g.Path(i), &line, 63) == qlibc::FirstLineIs::kNoFile) continue;
        if (sscanf(line.c_str(), "%llx", &addr) != 1 || addr != ullAddr) continue;
        const char *at = strstr(g.Path(i), "expander");
        if (at == nullptr) {
            QLIBC_LOG(LOG_ERR, "szPtr is NULL when trying to strstr to get expander in %s",
                      g.Path(i));
            continue;
        }
        // Keeps just the path component: ".../sas_device/expander-0:1/sas_address" gives
        // "expander-0:1".
        pName->assign(at, strcspn(at, "/"));
        return true;
    }
    return true;
}

// Links each wide port to the port at its other end.
int PortStatusGet(ENCLOSURE_INFO *pInfo, const ENCLOSURE_PHY *pPhys, uint64_t ullHost) {
    if (pPhys == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "EnclosurePortStatusGet() failed. [0x%04X]", QLIBCErrGet());
        return -1;
    }
    for (const ENCLOSURE_PHY *phy = pPhys; phy != nullptr; phy = phy->next) {
        if (phy->attachedDeviceType != ENCLOSURE_PHY_EXPANDER) continue;
        // Several phys can share one port: the first four phyMap entries of kind 2 are all 1. The
        // test against portCount keeps c - 1 inside the ports array.
        int c = EnclosureModelPhySlotGet(pInfo->kind, phy->phyId);
        if (!IsPort(c) || c > pInfo->portCount) continue;
        // Records the error code but goes on, so a phy without a peer address does not fail the
        // whole pass.
        if (phy->ullAttachedSasAddr == 0) {
            QLIBC_ERR(QLIBC_E_PARAM);
            continue;
        }
        std::string remote;
        if (!RemoteExpanderFind(phy->ullAttachedSasAddr, &remote) || remote.empty()) continue;
        int remoteModel = DRAVEnclosureModelIdGet(remote.c_str());
        if (remoteModel == 0) continue;
        int f = EnclosureModelPhySlotGet(remoteModel, phy->attachedPhyId);
        // A peer that carries the host's own address leaves the port unlinked.
        if (!IsPort(f) || phy->ullAttachedSasAddr == ullHost) continue;
        ENCLOSURE_PORT &port = pInfo->ports[c - 1];
        // The phys of a wide port must agree on their peer. An address of 0 means not linked yet,
        // so the first phy sets it; a later one with a different address is logged and dropped,
        // and the first link stays.
        if (port.ullRemoteSasAddr != 0 && port.ullRemoteSasAddr != phy->ullAttachedSasAddr) {
            QLIBC_LOG(LOG_ERR, "bind-4 linkage is illegal.[0x%04X]", QLIBCErrGet());
            continue;
        }
        port.ullRemoteSasAddr = phy->ullAttachedSasAddr;
        port.remotePort = f;
    }
    return 0;
}

// N of a disk field such as "sas5": the first non-zero number that starts at
// one of its characters; 0 when there is none.
int DiskNumberOf(const char *sz) {
    for (const char *p = sz; *p != '\0'; p++) {
        // A number that parses as 0 does not end the search: "a0b7" skips the 0 and gives 7.
        if (!isdigit(static_cast<unsigned char>(*p))) continue;
        long v = strtol(p, nullptr, 10);
        if (v > 0 && v <= INT_MAX) return static_cast<int>(v);
    }
    return 0;
}

// Puts the number of every disk behind the expander into its slot.
int DiskStatusGet(ENCLOSURE_INFO *pInfo, const char *szExpander, const ENCLOSURE_PHY *pPhys) {
    using drav::enclosure::kExpanderDir;
    char pattern[512];
    snprintf(pattern, sizeof(pattern), "%s/%s/device/port-*/end_device-*/target*/*/block:*",
             kExpanderDir, szExpander);
    qlibc::Glob g;
    int rc = g.Run(pattern);
    if (rc == GLOB_NOMATCH) return 0;
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "error in glob function error:%d path:%s", rc, pattern);
        QLIBC_LOG(LOG_ERR, "EnclosureDiskStatusGet() failed. [0x%04X]", QLIBCErrGet());
        return -1;
    }
    // Slots without a disk are not written and keep what the record held, which is 0 after
    // DRAVEnclosureInfoInit. A disk that cannot be resolved is skipped without failing the others.
    for (size_t i = 0; i < g.Count(); i++) {
        const char *path = g.Path(i);
        QLIBSZLIST *list = QLIBCSzListAlloc(512);
        int nFields = list != nullptr ? QLIBCStrSep(path, ":", &list) : -1;
        // Ownership is taken only after the split, because QLIBCStrSep gets the list's address and
        // may change the pointer.
        qlibc::SzListPtr fields(list);
        if (nFields <= 0 || list == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCStrSep() failed. DiskPath:%s [0x%04X]", path, QLIBCErrGet());
            continue;
        }
        // The path can hold more colons, as in "end_device-0:0:1", but the block name follows the
        // last one: "block:sas5" ends in the field "sas5", which gives 5.
        int diskNum = DiskNumberOf(QLIBCSzListGet(list, list->nItem - 1));
        if (diskNum == 0) continue;
        std::string addrPath = std::string(path) + "/device/sas_address";
        uint64_t addr = 0;
        if (DRAVEnclosureSASAddressGet(addrPath.c_str(), &addr) != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVEnclosureSASAddressGet() failed. DiskAddressPath:%s [0x%04X]",
                      addrPath.c_str(), QLIBCErrGet());
            continue;
        }
        // The disk's own SAS address is matched against the address each phy sees at its far end,
        // which tells the phy, and so the slot, it sits in.
        for (const ENCLOSURE_PHY *phy = pPhys; phy != nullptr; phy = phy->next) {
            if (phy->attachedDeviceType != ENCLOSURE_PHY_END_DEVICE ||
                phy->ullAttachedSasAddr != addr)
                continue;
            int v = EnclosureModelPhySlotGet(pInfo->kind, phy->phyId);
            unsigned long long encAddr = pInfo->ullSasAddr;
            // Disk codes start at 6, so code 9 lands in pDisks[3]. The bound comes from the
            // record: with a diskCount of 10, code 15 is the last that fits and 16 is logged
            // instead.
            if (v >= 6 && v <= 17) {
                int idx = v - 6;
                if (idx < pInfo->diskCount && pInfo->pDisks != nullptr) {
                    pInfo->pDisks[idx] = diskNum;
                } else {
                    QLIBC_LOG(LOG_ERR,
                              "diskIdx:%d of diskId:%d exceeds diskMax:%d in enclosure %llx, "
                              "please check the enclosure model table, model:%s",
                              idx, diskNum, pInfo->diskCount, encAddr, pInfo->handler.szModel);
                }
            } else if (v == 19 || v == 20) {
                // Codes 19 and 20 become cache indexes 0 and 1.
                int idx = v - 19;
                if (idx < pInfo->cacheCount && pInfo->pCaches != nullptr) {
                    pInfo->pCaches[idx] = diskNum;
                } else {
                    QLIBC_LOG(LOG_ERR,
                              "diskIdx:%d of diskId:%d exceeds cacheMax:%d in enclosure %llx, "
                              "please check the enclosure model table, model:%s",
                              idx, diskNum, pInfo->cacheCount, encAddr, pInfo->handler.szModel);
                }
            }
            // The first matching phy settles the disk, even when its code is neither a disk nor a
            // cache slot.
            break;
        }
    }
    return 0;
}

}  // namespace

int DRAVEnclosureInfoGet(const char *szExpander, ENCLOSURE_INFO *pInfo) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(szExpander != nullptr, "((void *)0) != szExpanderName") ||
        !QLIBC_CHECK_ARG(pInfo != nullptr, "((void *)0) != pEncInfo"))
        return -1;
    if (DRAVEnclosureExpanderInfoGet(szExpander, &pInfo->handler) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureExpanderInfoGet() failed. Expander:%s [0x%04X]",
                  szExpander, QLIBCErrGet());
        return -1;
    }
    pInfo->ullSasAddr = pInfo->handler.ullSasAddr;
    ENCLOSURE_PHY *raw = nullptr;
    if (DRAVSMPExpanderPhyEnum(pInfo->ullSasAddr, &raw) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVSMPExpanderPhyEnum() failed. ExpanderAddress:%llx[0x%04X]",
                  static_cast<unsigned long long>(pInfo->ullSasAddr), QLIBCErrGet());
        return -1;
    }
    // Takes over the phy list, so the returns below need not release it.
    drav::EnclosurePhyListPtr phys(raw);
    uint64_t host = 0;
    if (DRAVEnclosureSASAddressGet(kHostAddrPath, &host) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureSASAddressGet() failed. HostAddrPath:%s [0x%04X]",
                  kHostAddrPath, QLIBCErrGet());
        return -1;
    }
    if (PortStatusGet(pInfo, phys.get(), host) != 0) return -1;
    if (DiskStatusGet(pInfo, szExpander, phys.get()) != 0) return -1;
    // The size is the destination's, so handler.szModel must be at least as large as szModel.
    memcpy(pInfo->szModel, pInfo->handler.szModel, sizeof(pInfo->szModel));
    return 0;
}
