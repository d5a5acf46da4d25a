#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cxx/small_file.h"
#include "core/platform/machine.h"
#include "storage/storage_internal.h"

int DRAVFSExpandProgress(const char *szDevPath, float *pPercent) {
    if (szDevPath == nullptr || pPercent == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char name[256];
    (void)DRAVFSProgressDevNameGet(szDevPath, name, sizeof(name));
    std::string file = std::string("/tmp/resize2fs.progress.") + name;
    int result = -1;
    float value = 0.0f;
    // Looks while resize2fs runs; once it is gone (or never came) a few more
    // looks give it the time to start or the file the time to appear.
    for (int looks = 0;;) {
        if (!QLIBCProcIsRunning("resize2fs")) {
            if (looks == 4) break;
            (void)qlibc::platform::Machine().wait(-1, 1);
            ++looks;
            continue;
        }
        result = -1;
        value = 0.0f;
        std::string text;  // a short number: seven bytes at most
        if (qlibc::FirstLine(file.c_str(), &text, 7) != qlibc::FirstLineIs::kNoFile) {
            double pct = atof(text.c_str());
            if (pct >= 0) {
                result = 0;
                value = static_cast<float>(pct);
                break;
            }
            QLIBC_LOG(LOG_ERR,
                      "percent is illegal after fget and atof, progress file %s, percent=%f, "
                      "errno=%m",
                      file.c_str(), pct);
        }
        (void)qlibc::platform::Machine().wait(-1, 1);
        looks = 1;
    }
    *pPercent = value;
    return result;
}
