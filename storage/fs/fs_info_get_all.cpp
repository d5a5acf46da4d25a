#include <sys/vfs.h>

#include <cstdlib>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

using namespace drav::storage;

namespace {

// The record of one mount-table line, or NULL when it is not usable (statfs
// fails, or a kind outside the table). *pNoMem is set when it cannot be made.
FS_INFO *MakeRecord(const struct mntent &m, bool *pNoMem) {
    qlibc::MallocPtr<FS_INFO> info(static_cast<FS_INFO *>(calloc(1, sizeof(FS_INFO))));
    if (info == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc for %s", m.mnt_dir);
        QLIBC_ERR(QLIBC_E_NOMEM);
        *pNoMem = true;
        return nullptr;
    }
    qlibc::CopyCut(info->szMountPath, m.mnt_dir);
    qlibc::CopyCut(info->szDevice, m.mnt_fsname);
    info->mode = std::string_view(m.mnt_opts).starts_with("ro") ? DRAV_FS_MODE_RO : DRAV_FS_MODE_RW;
    struct statfs st;
    if (statfs(m.mnt_dir, &st) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to statfs %s", m.mnt_dir);
        return nullptr;
    }
    info->ullAvail = static_cast<uint64_t>(st.f_bsize) * st.f_bavail;
    info->ullTotal = static_cast<uint64_t>(st.f_bsize) * st.f_blocks;
    // ext4 has no type number of its own: only the table's type names it.
    info->fsId = strcmp(m.mnt_type, "ext4") == 0
                     ? DRAV_FS_EXT4
                     : FsIdFromMagic(static_cast<unsigned long>(st.f_type));
    if (info->fsId < 0) return nullptr;
    return info.release();
}

}  // namespace

int FSInfoGetAll(const QLIBSZLIST *pList, FS_INFO ***pppInfo) {
    if (pList == nullptr || pppInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "null input found in FSInfoGetAll()");
        return -1;
    }
    *pppInfo = nullptr;
    int nItems = pList->nItem;
    qlibc::MallocPtr<FS_INFO *> slots(
        static_cast<FS_INFO **>(calloc(nItems > 0 ? nItems : 1, sizeof(FS_INFO *))));
    if (slots == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc for FS_INFO pointer array");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    // Each item's record, handed to the array once the table is read whole.
    std::vector<qlibc::MallocPtr<FS_INFO>> records(static_cast<size_t>(nItems > 0 ? nItems : 0));
    int count = 0, last = 0;
    bool noMem = false;
    bool opened = ForEachMount([&](const struct mntent &m) {
        // Searched from the item of the previous match on: the table and the
        // caller's list are often in the same order.
        for (int k = 0; k < nItems; ++k) {
            int i = (last + k) % nItems;
            if (strcmp(QLIBCSzListGet(pList, i), m.mnt_dir) != 0) continue;
            last = i;
            // A later mount on the same point hides the earlier one.
            records[static_cast<size_t>(i)].reset(MakeRecord(m, &noMem));
            if (noMem) return false;
            if (records[static_cast<size_t>(i)] != nullptr) ++count;
            break;
        }
        return true;
    });
    if (!opened) QLIBC_LOG(LOG_ERR, "Failed to open /proc/mounts, errno=%m");
    if (noMem || !opened) return -1;
    for (int i = 0; i < nItems; ++i) slots.get()[i] = records[static_cast<size_t>(i)].release();
    *pppInfo = slots.release();
    return count;
}
