/*
 * Finds the service table's row for a share bit and answers from that row's key, 1 for supported
 * and 0 for unsupported or unknown.
 */
#include <memory>

#include "core/cxx/info.h"
#include "drav/services.h"
#include "share/share/share_internal.h"

namespace {

// Each row's answer asked once per process (ResetCaches forgets it).
qlibc::info::YesOnce &Answer(size_t row, const char *szKey) {
    // Slots follow the row order of All() and are filled on first use.
    static std::unique_ptr<qlibc::info::YesOnce> answers[drav::services::kCount];
    if (!answers[row]) answers[row] = std::make_unique<qlibc::info::YesOnce>(szKey);
    return *answers[row];
}

}  // namespace

int ShareServiceSupportGet(int service) {
    const auto rows = drav::services::All();
    for (size_t i = 0; i < rows.size(); ++i) {
        const drav::services::BuiltinService &row = rows[i];
        // Rows without a bit are skipped, so service 0 matches none.
        if (row.shareBit == 0 || row.shareBit != service) continue;
        return Answer(i, row.shareKey).Get() ? 1 : 0;
    }
    return 0;
}
