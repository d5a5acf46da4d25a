#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateEventPassToCrypted(void) {
    std::string plain(4095, '\0');
    if (QLIBCFileGetKeyValue(kInfoFile, "eventpass", plain.data(), 4095, 0) <= 0) return 0;
    // The current stored form at once: the old string encoder cut the password at
    // the first zero byte of its cipher. The mark keeps the later re-encoding off.
    std::string stored(8192, '\0');
    if (QLIBCryptSzEncrypt(plain.c_str(), stored.data(), static_cast<int>(stored.size())) ==
        nullptr) {
        UPDT_LIB_LOG("QLIBCryptSzEncrypt failed");
        return -1;
    }
    if (SetKeysOnce(kInfoFile,
                    {{"eventpasscrypted", stored.c_str()}, {"eventpasscrypted_upgraded", "yes"}},
                    {"eventpass"}, kQuotedPair) < 0) {
        UPDT_LIB_LOG("QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
