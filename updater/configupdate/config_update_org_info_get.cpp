/*
 * Gathers what decides which upgrade steps are due: the phase, from its name, and the installed
 * build and small fix, from the version file. An unknown phase or an unusable build number ends it
 * with -1, while a small fix number may be absent.
 */
#include <cstdlib>
#include <cstring>

#include "updater/configupdate/configupdate.h"

namespace {

const struct {
    const char *szName;
    int code;
} kEvents[] = {
    {"before_network_start", UPDT_CONFIG_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", UPDT_CONFIG_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_vorxd_start", UPDT_CONFIG_EVENT_BEFORE_VORXD_START},
    {"before_service_start", UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {"all", UPDT_CONFIG_EVENT_ALL},
};

}  // namespace

int UPDTConfigUpdateOrgInfoGet(const char *szVersionFile, const char *szEvent,
                               UPDT_CONFIG_ORG_INFO *pInfo) {
    if (szVersionFile == nullptr || szEvent == nullptr || pInfo == nullptr) {
        UPDT_CONFIG_LOG("bad parameters");
        return -1;
    }
    // No entry of kEvents has the code 0, so 0 after the loop means that the name matched none.
    // The comparison is exact, case included.
    int event = 0;
    for (const auto &e : kEvents)
        if (strcmp(e.szName, szEvent) == 0) event = e.code;
    if (event == 0) {
        UPDT_CONFIG_LOG("bad parameters: %s", szEvent);
        return -1;
    }
    char value[64];
    if (QLIBCFileGetKeyValue(szVersionFile, "buildnumber", value, sizeof(value), 0) < 1) {
        UPDT_CONFIG_LOG("failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    // strtol gives 0 for text that does not start with a number, which is why 0 is refused below;
    // "2198" gives 2198.
    pInfo->build = static_cast<int32_t>(strtol(value, nullptr, 10));
    if (pInfo->build == 0) {
        UPDT_CONFIG_LOG("bad original version number: %s, event: %s", value, szEvent);
        return -1;
    }
    char smallfix[64];
    // -1 keeps an absent small fix apart from a stored 0.
    pInfo->smallfix =
        QLIBCFileGetKeyValue(szVersionFile, "smallfixnumber", smallfix, sizeof(smallfix), 0) < 1
            ? -1
            : static_cast<int32_t>(strtol(smallfix, nullptr, 10));
    pInfo->event = event;
    UPDT_CONFIG_LOG("Original info before upgrade, kvxversion: %d, smallfixnumber: %d, event: %s",
                    pInfo->build, pInfo->smallfix, szEvent);
    return 0;
}
