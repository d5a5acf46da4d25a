/*
 * Translates between the names of logical volumes in a volume group and the references used for
 * them, in both directions. The name "lv" and the "volume_" names are handled without the group's
 * metadata store, while an "iscsi_" name is paired with its reference there, read through
 * DRAVSpacePoolMetaGet. Where the store has no pair yet, a name is proposed but nothing is
 * written, so the same free name can come back until a volume carries it.
 */
#include <string>

#include "storage/space/space_internal.h"

namespace {

constexpr char kVolumeLv[] = "volume_";
constexpr char kIscsiLv[] = "iscsi_";
constexpr char kVolumeRef[] = "/volume";
constexpr int kMaxLunNames = 1000;

// The first "iscsi_N" that no logical volume of the group has: true with it.
bool NewLunName(const char *szVgPath, std::string *pName) {
    SPACE_INFO *raw = nullptr;
    int rc = DRAVSpaceInfoGet(szVgPath, &raw);
    // Owns the list before the result is checked, so that each return below releases it.
    drav::SpaceInfoListPtr spaces(raw);
    if (rc <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get space info: space path='%s'", szVgPath);
        return false;
    }
    if (raw->pVg == nullptr) {
        QLIBC_LOG(LOG_ERR, "No vg info: is it VG? '%s'", szVgPath);
        return false;
    }
    // With iscsi_0, iscsi_1 and iscsi_3 in use this gives iscsi_2, as gaps are filled first. Once
    // iscsi_0 to iscsi_999 are all taken the result is false.
    for (int n = 0; n < kMaxLunNames; ++n) {
        std::string name = kIscsiLv + std::to_string(n);
        bool used = false;
        for (const LVM_LV_INFO *lv = raw->pVg->lvList; lv != nullptr && !used; lv = lv->next)
            used = name == lv->name;
        if (!used) {
            *pName = name;
            return true;
        }
    }
    return false;
}

}  // namespace

int DRAVSpacePoolLvNameParse(const POOL_LV_QUERY *pQuery, char *szRef, int cbRef, int *pType) {
    if (pQuery == nullptr || pQuery->szLvName == nullptr || pQuery->szVgPath == nullptr ||
        szRef == nullptr || cbRef <= 0 || pType == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const char *name = pQuery->szLvName;
    const size_t cb = static_cast<size_t>(cbRef);
    if (strcmp(name, "lv") == 0) {
        if (pQuery->pBlock == nullptr || !qlibc::CopyWhole(szRef, cb, pQuery->pBlock->szPath)) {
            QLIBC_LOG(LOG_ERR, "bad parameters");
            return -1;
        }
        *pType = static_cast<int>(pQuery->pBlock->type);
        return 0;
    }
    // "volume_3" becomes "/volume3": the prefix is swapped and the rest kept as it stands.
    if (std::string_view(name).starts_with(kVolumeLv)) {
        if (!qlibc::CopyWhole(szRef, cb, kVolumeRef + std::string(name + strlen(kVolumeLv))))
            return -1;
        *pType = DRAV_SPACE_TYPE_VOLUME;
        return 0;
    }
    if (std::string_view(name).starts_with(kIscsiLv)) {
        POOL_META_QUERY query = {name, nullptr};
        if (DRAVSpacePoolMetaGet(pQuery->szVgPath, &query, szRef, cbRef) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to get pool meta from '%s', key: '%s'", pQuery->szVgPath,
                      name);
            return -1;
        }
        *pType = DRAV_SPACE_TYPE_ISCSI_LUN;
        return 0;
    }
    // The metadata volume has no reference: the call succeeds and leaves szRef and *pType
    // untouched, so a caller must set both beforehand to tell this case.
    if (strcmp(name, DRAV_POOL_META_LV) == 0) return 0;
    QLIBC_LOG(LOG_ERR, "Unknown lv name '%s'", name);
    return -1;
}

int DRAVSpacePoolLvNameGet(const POOL_LV_NAME_QUERY *pQuery, char *szName, int cbName) {
    if (pQuery == nullptr || pQuery->szReference == nullptr || szName == nullptr || cbName <= 0) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const char *ref = pQuery->szReference;
    const size_t cb = static_cast<size_t>(cbName);
    if (std::string_view(ref).starts_with(kVolumeRef))
        return qlibc::CopyWhole(szName, cb, kVolumeLv + std::string(ref + strlen(kVolumeRef))) ? 0
                                                                                               : -1;
    if (strcmp(ref, "lv") == 0) return qlibc::CopyWhole(szName, cb, "lv") ? 0 : -1;
    // Only references kept in the store need the group path; the two forms above work without it.
    if (pQuery->szVgPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    char key[DRAV_POOL_META_FIELD] = "";
    POOL_META_QUERY query = {nullptr, ref};
    int rc = DRAVSpacePoolMetaGet(pQuery->szVgPath, &query, key, sizeof(key));
    std::string name;
    if (rc == 1)
        name = key;
    else if (rc == 0 && pQuery->szWantedName != nullptr && pQuery->szWantedName[0] != '\0')
        name = pQuery->szWantedName;
    // A failed lookup ends here before a free name is tried, because the reference may already
    // have a name that could not be read.
    if ((rc < 0 || (name.empty() && !NewLunName(pQuery->szVgPath, &name))) ||
        !qlibc::CopyWhole(szName, cb, name)) {
        QLIBC_LOG(LOG_ERR, "failed to get new lv name for %s", ref);
        return -1;
    }
    return 0;
}
