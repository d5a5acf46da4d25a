#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateEventPassCrypt(void) {
    // The new form cannot be told from the old one: the mark says it is done.
    if (IsYes(kInfoFile, "eventpasscrypted_upgraded")) return 0;
    std::string stored(4096, '\0');
    if (QLIBCFileGetKeyValue(kInfoFile, "eventpasscrypted", stored.data(), 4096, 0) <= 0) return 0;
    std::string current(8192, '\0');
    if (ReencryptOldPassword(stored.c_str(), current.data(), static_cast<int>(current.size())) < 0)
        return -1;
    if (SetKeysOnce(kInfoFile,
                    {{"eventpasscrypted", current.c_str()}, {"eventpasscrypted_upgraded", "yes"}},
                    {}, kQuotedPair) < 0) {
        UPDT_LIB_LOG("QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
