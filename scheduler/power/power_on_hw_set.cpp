/*
 * Writes the power-on schedule to the BIOS device, turning each slot from local time to UTC on the
 * way. The slots are checked first, since the conversion relies on their ranges. Once the device
 * has taken the record, an event tells the board whether a schedule is active; that event's own
 * result does not change the return value.
 */
#include <time.h>

#include <bit>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/bios_hw.h"
#include "core/platform/machine.h"
#include "drav_disk.h"
#include "scheduler/power/power_internal.h"

static_assert(sizeof(DRAV_POWERON_HW_SCHED) == 308);
static_assert(std::endian::native == std::endian::little, "the device's records are little-endian");

namespace {

// Seconds to add to a local time for UTC, at the current time.
long UtcShift() {
    tzset();
    time_t now = qlibc::platform::Machine().now();
    struct tm local;
    localtime_r(&now, &local);
    long dst = 0;
    if (local.tm_isdst > 0) {
        // The current local time taken as standard time lies the offset later.
        local.tm_isdst = 0;
        // With one hour of summer time mktime lands 3600 seconds after now. For a zone with
        // timezone -3600 the function then returns -7200.
        dst = static_cast<long>(mktime(&local) - now);
    }
    return static_cast<long>(timezone) - dst;
}

bool SlotsValid(const DRAV_POWERON_HW_SCHED &s) {
    // The count is checked before the loop uses it as a bound on the slots.
    if (s.count < 0 || s.count > DRAV_POWER_SCHED_MAX) return false;
    for (int i = 0; i < s.count; ++i)
        if (s.slots[i][0] > 59 || s.slots[i][1] > 23) return false;
    return true;
}

}  // namespace

namespace drav::power {

int RotateMask(int mask, int dayIndex) {
    static constexpr int kRotation[9] = {64, 1, 2, 4, 8, 16, 32, 64, 1};
    int out = 0;
    for (int i = 0; i < 7; ++i)
        if (mask & (1 << i)) out |= kRotation[dayIndex + i];
    return out;
}

}  // namespace drav::power

int DRAVAutoPowerOnHwSet(const DRAV_POWERON_HW_SCHED *pSched) {
    if (pSched == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A slot out of range would move its mask outside the rotation.
    if (!SlotsValid(*pSched)) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::Fd fd(DRAVBiosOpen());
    if (fd.Get() < 0) return -1;
    DRAV_POWERON_HW_SCHED utc = *pSched;
    // A disabled schedule is sent as it came, without conversion.
    if (pSched->enabled != 0) {
        memset(&utc, 0, sizeof(utc));
        utc.count = pSched->count;
        utc.enabled = pSched->enabled;
        const long shift = UtcShift();
        const long hourShift = shift / 3600;
        // Both parts carry the sign of shift. For UTC+5:30 shift is -19800, giving -5 hours and
        // -30 minutes. A slot at 02:15 then has m = -15, h = 1 and t = 20, so it becomes 20:45
        // with t / 24 = 0, the day before.
        const long minShift = (shift % 3600) / 60;
        for (int i = 0; i < pSched->count; ++i) {
            const long m = pSched->slots[i][0] + minShift;
            const long h = pSched->slots[i][1] + (m < 0 ? -1 : m >= 60 ? 1 : 0);
            // The added 24 keeps t positive, so that the division gives a day index and the
            // remainder an hour.
            const long t = h + hourShift + 24;
            utc.slots[i][0] = static_cast<uint8_t>((m + 60) % 60);
            utc.slots[i][1] = static_cast<uint8_t>(t % 24);
            utc.slots[i][2] = static_cast<uint8_t>(
                drav::power::RotateMask(pSched->slots[i][2], static_cast<int>(t / 24)));
        }
    }
    if (qlibc::platform::BiosHw().request(fd.Get(), qlibc::platform::kBiosPowerOnSched, &utc,
                                          sizeof(utc)) < 0)
        return -1;
    DRAVHwEventSend(
        pSched->enabled != 0 ? DRAV_HW_EVENT_POWERON_SCHED : DRAV_HW_EVENT_NO_POWERON_SCHED, 0,
        nullptr);
    return 0;
}
