/*
 * Formats a time as local date and time in a static buffer that the next call overwrites.
 */
#include <cstring>
#include <ctime>

#include "drav_service.h"

char *DRAVLogTimeStrGet(time_t t) {
    static char s_szTime[101];
    struct tm tm;
    memset(s_szTime, 0, sizeof(s_szTime));
    if (localtime_r(&t, &tm) != nullptr)
        (void)strftime(s_szTime, sizeof(s_szTime), "%Y/%m/%d %H:%M:%S", &tm);
    return s_szTime;
}
