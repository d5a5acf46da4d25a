/*
 * Moves each section of a backup configuration from the share list bkp_shares to the folder list
 * bkp_folders. A section is read into a hash, converted, stripped of the old key and written back
 * as a whole. The first one that cannot be converted or written ends the step with -1; those
 * before it stay converted, and a later run keeps their folder lists.
 */
#include <cstring>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

// "a,b" as folder paths: "/a:/b"; an empty list stays empty. False when the
// text would not fit the 4094 characters of the stored value.
bool SharesToFolders(const char *shares, std::string *folders) {
    folders->clear();
    if (*shares == '\0') return true;
    folders->push_back('/');
    // The first slash is already there and each comma brings the next one, so "x,y" grows as "/x",
    // "/x:/", "/x:/y".
    for (const char *p = shares; *p != '\0'; ++p) {
        if (*p == ',')
            folders->append(":/");
        else
            folders->push_back(*p);
    }
    return folders->size() <= 4094;
}

}  // namespace

int UpdateBkpConf(const char *szFile) {
    if (!QLIBCFileIsRegular(szFile)) return 0;
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (section == nullptr || names == nullptr) {
        UPDT_LIB_LOG("Out of memory");
        return -1;
    }
    if (QLIBCFileEnumSection(szFile, qlibc::InOut(names)) < 1) return 0;
    std::string folders;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        (void)QLIBCFileGetSection(szFile, name, qlibc::InOut(section));
        // An existing bkp_folders wins, and bkp_shares is then dropped unread. A section with
        // neither key fails the step.
        if (QLIBCSzHashGetValue(section.get(), "bkp_folders") == nullptr) {
            const char *shares = QLIBCSzHashGetValue(section.get(), "bkp_shares");
            if (shares == nullptr || !SharesToFolders(shares, &folders) ||
                QLIBCSzHashSetValue(qlibc::InOut(section), "bkp_folders", folders.c_str()) < 0) {
                UPDT_LIB_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
                return -1;
            }
        }
        (void)QLIBCSzHashRemoveKey(section.get(), "bkp_shares");
        // A section that is not written back keeps its old key: the step failed.
        if (QLIBCFileSetSection(szFile, name, nullptr, section.get(), "\t%s=\"%s\"\n") != 1) {
            UPDT_LIB_LOG("Failed to write section [%s] of %s" QLIBC_ERR_STATE_FMT, name, szFile,
                         QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // One hash serves all sections; emptied here, it cannot carry a key of this section into
        // the next.
        QLIBCSzHashRemoveAll(section.get());
    }
    return 0;
}
