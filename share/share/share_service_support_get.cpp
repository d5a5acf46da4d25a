#include <strings.h>

#include <atomic>

#include "share/share/share_internal.h"

namespace {

struct ServiceKey {
    int service;
    const char *key;
};
constexpr ServiceKey kKeys[] = {{0x1, "supportweb"},          {0x2, "supportphoto"},
                                {0x4, "supportmediaservice"}, {0x8, "netbkp"},
                                {0x10, "supportvigilox"},     {0x20, "supportitunes"}};

// Each answer read once per process: -1 not yet read.
std::atomic<int> gAnswers[std::size(kKeys)] = {-1, -1, -1, -1, -1, -1};

}  // namespace

int ShareServiceSupportGet(int service) {
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].service != service) continue;
        int answer = gAnswers[i].load();
        if (answer < 0) {
            char szValue[8] = {};
            answer = QLIBCFileGetKeyValue(drav::share::kDefaults, kKeys[i].key, szValue,
                                          sizeof(szValue), 0) > 0 &&
                             strcasecmp(szValue, "yes") == 0
                         ? 1
                         : 0;
            gAnswers[i].store(answer);
        }
        return answer;
    }
    return 0;
}
