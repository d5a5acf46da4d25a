/*
 * Switches two bits of one Super I/O register on or off through the BIOS device. The register is
 * read first and written back, so that its other bits keep their values; a failed read therefore
 * ends the call before the write.
 */
#include <cstdint>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/bios_hw.h"
#include "drav_disk.h"
#include "scheduler/power/power_internal.h"

namespace {

// The Super I/O register record: logical device, register, value.
struct SuperioRegister {
    uint8_t device;
    uint8_t reg;
    uint8_t value;
};
static_assert(sizeof(SuperioRegister) == 3);

}  // namespace

int DRAVSuperioEupControl(int on) {
    using qlibc::platform::BiosHw;
    qlibc::Fd fd(DRAVBiosOpen());
    if (fd.Get() < 0) {
        QLIBC_LOG(LOG_ERR, "open dravbios faild.");
        return -1;
    }
    SuperioRegister r = {4, 0xFA, 0};
    if (BiosHw().request(fd.Get(), qlibc::platform::kBiosSuperioRead, &r, sizeof(r)) != 0) {
        QLIBC_LOG(LOG_ERR, "superio read faild.");
        return -1;
    }
    // 0x12 is bits 1 and 4, and 0xED is its complement. A value of 0x21 becomes 0x33 when on, and
    // 0x33 goes back to 0x21 when off.
    r.value = on != 0 ? static_cast<uint8_t>(r.value | 0x12) : static_cast<uint8_t>(r.value & 0xED);
    if (BiosHw().request(fd.Get(), qlibc::platform::kBiosSuperioWrite, &r, sizeof(r)) != 0) {
        QLIBC_LOG(LOG_ERR, "superio write faild.");
        return -1;
    }
    return 0;
}
