// The hardware-control device "/dev/dravbios" as a table of operation
// functions: its opening, its fixed-record requests, the EuP query and the
// pauses between board commands. The real implementation is the default; when
// kMachineFixtureDir exists the fixture answers: the device opens when the file
// "dev/dravbios" is there; each request appends "ioctl 0x%08X" and the record's
// bytes in hex to "calls"; a request whose code (as "0x%08X") is a line of
// "bios-fail" fails with EIO; the Super I/O read answers the value in
// "superio" (decimal, 0 when absent); the EuP query answers the number in
// "eup" (1 when absent); a pause appends "pause %u" (milliseconds) and lasts a
// hundredth of that.
#pragma once

#include <cstddef>

#pragma GCC visibility push(default)

namespace qlibc::platform {

inline constexpr unsigned long kBiosPowerOnSched = 0xC1344B13;
inline constexpr unsigned long kBiosSuperioRead = 0xC0034BD8;
inline constexpr unsigned long kBiosSuperioWrite = 0xC0034BD9;
inline constexpr unsigned long kBiosHwEvent = 0xC0884B01;
inline constexpr unsigned long kBiosEupQuery = 0xC0044BDA;

struct BiosHwOps {
    // Opens the device read-write; a descriptor (O_CLOEXEC) or -1 with errno.
    int (*open)();
    // A read-write request with its record (cbRecord bytes, as the code
    // declares): the request's result, -1 with errno on failure.
    int (*request)(int fd, unsigned long code, void *pRecord, size_t cbRecord);
    // The EuP query: the device's answer is the request's result.
    int (*eupQuery)(int fd);
    // Waits between commands to the board.
    void (*pause)(unsigned ms);
};

// The table in force (see core/platform/seam.h).
const BiosHwOps &BiosHw();

}  // namespace qlibc::platform

#pragma GCC visibility pop
