/*
 * Renames one provider's section of the DDNS configuration, between two names taken from the
 * defaults file. The old pairs are loaded, given the new provider name and added as a new section
 * before the old one is removed, so a run stopped in between leaves both. The next run then only
 * has the old section to remove, once HoldsRenamed has compared them. Failures do not reach the
 * caller: the step returns 0 on every path.
 */
#include <cstring>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char *kDnsPodStep = "UpdateDDNSConfDNSPod";

// Whether the new section already holds the old one's pairs with the new
// provider: a rename that stopped before the old section was removed.
bool HoldsRenamed(const QLIBSZHASH *oldPairs, const QLIBSZHASH *newPairs, const char *szNew) {
    const char *provider = QLIBCSzHashGetValue(newPairs, "provider");
    if (provider == nullptr || strcmp(provider, szNew) != 0) return false;
    // Only the old pairs are looked up, so further keys in the new section do not matter, but one
    // missing or different value keeps the old section. The provider is left out because the
    // rename changes it.
    for (int i = 0; i < oldPairs->nSlot; ++i) {
        const QLIBSZHASHSLOT &s = oldPairs->slot[i];
        if (s.key == nullptr || strcmp(s.key, "provider") == 0) continue;
        const char *v = QLIBCSzHashGetValue(newPairs, s.key);
        if (v == nullptr || strcmp(v, s.value) != 0) return false;
    }
    return true;
}

void RemoveOld(const char *szOld, const char *szNew) {
    bool removed = QLIBCFileRemoveSection(kDdnsFile, szOld) >= 0;
    QLIBC_LOG_IN(LOG_INFO, "updater_lib", "[%s] section [%s]: %s", kDnsPodStep, szNew,
                 removed ? "Success" : "Failed");
}

}  // namespace

int UpdateDDNSConfDNSPod(void) {
    // The provider's old and new domain names are settings of the model.
    char oldName[64] = {0}, newName[64] = {0};
    if (QLIBCFileGetKeyValue(kDefaultsFile, "ddns_rename_from", oldName, sizeof oldName, 0) < 1 ||
        QLIBCFileGetKeyValue(kDefaultsFile, "ddns_rename_to", newName, sizeof newName, 0) < 1)
        return 0;
    qlibc::SzHashPtr oldPairs(QLIBCSzHashAlloc(1024));
    qlibc::SzHashPtr newPairs(QLIBCSzHashAlloc(1024));
    if (oldPairs == nullptr || newPairs == nullptr) {
        UPDT_LIB_LOG("Out of memory");
        return 0;
    }
    int nNew = LoadSection(kDdnsFile, newName, &newPairs);
    int nOld = LoadSection(kDdnsFile, oldName, &oldPairs);
    // A new section that is already there is never overwritten, even when its values differ from
    // the old one's.
    if (nNew > 0) {
        if (nOld > 0 && HoldsRenamed(oldPairs.get(), newPairs.get(), newName))
            RemoveOld(oldName, newName);
        return 0;
    }
    // Only a count of exactly 0 for the new section leads to adding it; a negative result is not
    // taken as proof that it is absent.
    if (nNew < 0 || nOld <= 0) return 0;
    if (QLIBCSzHashSetValue(qlibc::InOut(oldPairs), "provider", newName) < 0) {
        qlibc::Log(LOG_ERR, "[%s (%s:%d)] Failed to set hash for name %s\n", kDnsPodStep,
                   "updater_lib", __LINE__, "provider");
        return 0;
    }
    if (QLIBCFileAddSection(kDdnsFile, newName, oldPairs.get(), "\t%s=%s\n") < 0) {
        QLIBC_LOG_IN(LOG_INFO, "updater_lib", "[%s] section [%s]: %s", kDnsPodStep, newName,
                     "Failed");
        return 0;
    }
    RemoveOld(oldName, newName);
    return 0;
}
