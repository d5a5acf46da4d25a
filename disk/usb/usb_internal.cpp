/*
 * Parses device tables and the mount table, and builds the volume view of an external disk from
 * them. VolViewStart clears the record and walks the mount lines, each split by MountLineParse and
 * matched by MountDeviceIsDisk, until one belongs to the disk. VolViewFinish then adds the sizes,
 * and needs the mount point and options that a successful match left behind. Parsed names and
 * fields are views into the caller's text, not copies.
 */
#include "disk/usb/usb_internal.h"

#include <sys/vfs.h>

#include <cctype>
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "core/cxx/names.h"
#include "core/platform/mount_table.h"

namespace drav::usb {

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Up to a whole MiB.
uint64_t MiBUp(uint64_t bytes) {
    // Adding 2^20 - 1 before the shift rounds up: 0 stays 0, 1 and 1048576 give 1, 1048577 gives
    // 2.
    return (bytes + (1u << 20) - 1) >> 20;
}

}  // namespace

std::string_view TableName(std::string_view line) {
    constexpr std::string_view kDelims = " =\t\n";
    size_t at = line.find_first_not_of(kDelims);
    if (at == std::string_view::npos) return {};
    // Without a closing delimiter the count stays huge and substr clamps it to the end of the
    // line.
    std::string_view name = line.substr(at, line.find_first_of(kDelims, at) - at);
    if (name.size() < 2 || name.find('/') != std::string_view::npos) return {};
    return name;
}

bool MountLineParse(std::string_view line, MountLine *pOut) {
    std::vector<std::string_view> fields = qlibc::Fields(qlibc::WithoutNewline(line), " \t");
    // The fields are views, so the text behind line must outlive *pOut.
    if (fields.size() != 6 || fields[2] == "aufs") return false;
    *pOut = {fields[0], fields[1], fields[2], fields[3]};
    return true;
}

bool MountDeviceIsDisk(std::string_view device, std::string_view disk, std::string_view *pSuffix) {
    // Refusing an empty disk name also keeps disk.back() below valid.
    if (disk.empty() || !device.starts_with("/dev/") || !device.substr(5).starts_with(disk))
        return false;
    // Set even when the answer is false ("a1" for sdg against /dev/sdga1), so callers must look at
    // the result first.
    std::string_view suffix = device.substr(5 + disk.size());
    *pSuffix = suffix;
    if (suffix.empty()) return true;
    if (isdigit(static_cast<unsigned char>(disk.back())))
        return suffix[0] == 'p' && AllDigits(suffix.substr(1));
    return AllDigits(suffix);
}

int MountLinesRead(int cbList, qlibc::SzListPtr *pList, std::string *pPath) {
    *pPath = qlibc::platform::MountTable().path();
    pList->reset(QLIBCSzListAlloc(cbList));
    if (!*pList) return QLIBC_E_NOMEM;
    // After a failed read, a list that is gone means memory ran out; one still there means the
    // file did not open.
    if (QLIBCFileReadLines(pPath->c_str(), qlibc::InOut(*pList)) != 0)
        return *pList ? QLIBC_E_OPEN : QLIBC_E_NOMEM;
    return 0;
}

std::string_view ShownFsType(std::string_view type) {
    return type == "fuseblk" ? std::string_view("ntfs") : type;
}

int VolumeNumber(std::string_view mountPoint, std::string_view prefix) {
    if (!mountPoint.starts_with(prefix)) return 0;
    std::string digits(mountPoint.substr(prefix.size()));
    return atoi(digits.c_str());
}

bool VolumeSizesGet(const char *szMountPoint, uint64_t *pSizeMiB, uint64_t *pUsedMiB,
                    bool fUsedFromAvail) {
    *pSizeMiB = *pUsedMiB = 0;
    struct statfs st;
    if (statfs(szMountPoint, &st) != 0) return false;
    uint64_t size = static_cast<uint64_t>(st.f_bsize) * st.f_blocks;
    // f_bavail leaves out blocks reserved for root, so those count as used. With 10.5 MiB in all
    // and 4.2 available, the size is 11; used is 7 by default (6.3 rounded up) but 6 with
    // fUsedFromAvail (11 - 5).
    uint64_t avail = static_cast<uint64_t>(st.f_bsize) * st.f_bavail;
    *pSizeMiB = MiBUp(size);
    *pUsedMiB = fUsedFromAvail ? *pSizeMiB - MiBUp(avail) : MiBUp(size - avail);
    return true;
}

bool IsDiskName(const char *szDev, std::source_location where) {
    if (szDev == nullptr) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    return qlibc::names::IsDevName(szDev, where);
}

int VolViewStart(const char *szDev, DISK_VOL_INFO *pInfo, bool *pMounted, std::string *pOptions,
                 std::string *pPath) {
    memset(pInfo, 0, sizeof(*pInfo));
    *pMounted = false;
    const std::string node = std::string("/dev/") + szDev;
    uint64_t sizeMiB = 0;
    unsigned char sector[512];
    // A failure here only marks the status; the mount lookup still runs, so the view can carry
    // both an error and a mount point. The size and the sector's bytes are not used further.
    if (DRAVDiskUSBGetInfo(szDev, &sizeMiB) != 0 ||
        DRAVReadOneSectorFromDev(node.c_str(), 0, sector) != 0)
        pInfo->status = DISK_VOL_STATUS_ERROR;
    qlibc::SzListPtr lines;
    int code = MountLinesRead(BUFSIZ, &lines, pPath);
    if (code != 0) return code;
    for (int i = 0; i < lines->nItem; ++i) {
        MountLine m;
        std::string_view suffix;
        if (!MountLineParse(QLIBCSzListGet(lines.get(), i), &m) ||
            !MountDeviceIsDisk(m.device, szDev, &suffix))
            continue;
        qlibc::CopyCut(pInfo->mountPoint, m.dir);
        qlibc::CopyCut(pInfo->sharePath, pInfo->mountPoint);
        qlibc::CopyCut(pInfo->fsType, ShownFsType(m.type));
        // Copied, because m's views point into the list, which is freed on return.
        pOptions->assign(m.options);
        *pMounted = true;
        break;
    }
    return 0;
}

void VolViewFinish(DISK_VOL_INFO *pInfo, const std::string &options) {
    // Set before the sizes are read, so a failing statfs replaces the corrupt status with the
    // error status.
    if (options.find("corrupt") != std::string::npos) pInfo->status = DISK_VOL_STATUS_CORRUPT;
    if (!VolumeSizesGet(pInfo->mountPoint, &pInfo->sizeMiB, &pInfo->usedMiB))
        pInfo->status = DISK_VOL_STATUS_ERROR;
}

}  // namespace drav::usb
