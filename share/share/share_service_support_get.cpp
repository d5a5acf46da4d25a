#include <strings.h>

#include <atomic>

#include "drav/services.h"
#include "share/share/share_internal.h"

namespace {

// Each row's answer read once per process: -1 not yet read.
std::atomic<int> gAnswers[drav::services::kCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

int ShareServiceSupportGet(int service) {
    const auto rows = drav::services::All();
    for (size_t i = 0; i < rows.size(); ++i) {
        const drav::services::BuiltinService &row = rows[i];
        if (row.shareBit == 0 || row.shareBit != service) continue;
        int answer = gAnswers[i].load();
        if (answer < 0) {
            char szValue[8] = {};
            answer = QLIBCFileGetKeyValue(drav::share::kDefaults, row.shareKey, szValue,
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
