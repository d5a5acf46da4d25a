#include <ctime>
#include <new>
#include <string>

#include "core/qlibc.h"
#include "updater/updater.h"

void UPDTLogWrite(const char *szText) {
    if (szText == nullptr) return;
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm tmNow;
    if (localtime_r(&now, &tmNow) != nullptr)
        (void)strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &tmNow);
    try {
        std::string line = std::string(stamp) + "\t" + szText;
        (void)QLIBCErrLogSet(UPDT_LOG_FILE, line.c_str());
    } catch (const std::bad_alloc &) {
        // Out of memory: the line is lost, the run goes on.
    }
}
