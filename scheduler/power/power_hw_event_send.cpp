/*
 * Delivers a hardware event to the board by up to two routes. The first is either an event record
 * to the BIOS device or a short command on the second serial port, as DRAVSupportUart2 decides. On
 * models with the ACM device, codes 0x5200 to 0x5207 then go there as one byte too, even when the
 * first route failed. Each sender opens and closes its own descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/cxx/io.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/bios_hw.h"
#include "drav_disk.h"
#include "scheduler/power/power_internal.h"

// The record is handed over as raw bytes, so its size is pinned at compile time.
static_assert(sizeof(DRAV_HW_EVENT) == 136);
static_assert(std::endian::native == std::endian::little, "the device's records are little-endian");

namespace {

using qlibc::platform::BiosHw;

struct Command {
    int code;
    std::string_view serial;
    char acm;  // 0: none
};

// The board's one-byte (or three-byte) commands of the second serial port and
// of the ACM device.
constexpr Command kCommands[] = {
    {0x4002, "4", 0},     {0x4003, "5", 0},   {0x5100, "B", 0},     {0x5101, "\x40", 0},
    {0x5102, "A", 0},     {0x5200, "8", '8'}, {0x5201, ":", ':'},   {0x5202, ";", ';'},
    {0x5203, "7", '7'},   {0x5204, "9", '9'}, {0x5205, "LA1", '1'}, {0x5206, "LA2", '2'},
    {0x5207, "LA3", '3'}, {0x5301, "3", 0},   {0x5302, "2", 0},     {0x5400, "1", 0},
    {0x5500, "q", 0},     {0x5600, "p", 0},   {0x5700, "s", 0},     {0x5701, "r", 0},
    {0x5800, "u", 0},     {0x5801, "t", 0},
};

const Command *Find(int code) {
    for (const Command &c : kCommands)
        if (c.code == code) return &c;
    return nullptr;
}

std::string_view SerialCommand(int code) {
    if (const Command *c = Find(code)) return c->serial;
    // Codes outside the table go by their high byte: 0x0903 >> 8 is 0x09 and gives ";".
    const int family = code >> 8;
    if (family == 0x08 || family == 0x10) return "8";
    if (family == 0x09 || family == 0x11) return ";";
    // The explicit length keeps the NUL as a one-byte command; built from the literal alone, the
    // view would be empty and nothing would be written.
    return std::string_view("\0", 1);
}

int SendToDevice(int code, int length, const char *szText) {
    DRAV_HW_EVENT ev = {};
    ev.code = code;
    ev.length = length;
    // At most 127 bytes are copied, fewer if the text ends earlier, while ev.length keeps the
    // caller's number. The length must not be negative here, since it would become a huge size;
    // DRAVHwEventSend sees to that.
    if (szText != nullptr) memcpy(ev.text, szText, strnlen(szText, std::min(length, 127)));
    ev.text[127] = '\0';
    qlibc::Fd fd(DRAVBiosOpen());
    if (fd.Get() < 0) return -1;
    return BiosHw().request(fd.Get(), qlibc::platform::kBiosHwEvent, &ev, sizeof(ev));
}

int SendToSerial(int code) {
    if (code == 0x5301) BiosHw().pause(1200);
    if (code == 0x5302) BiosHw().pause(600);
    qlibc::Fd fd(open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        // Saved at once, because logging may change errno.
        int e = errno;
        qlibc::Log(LOG_ERR, "open uart2 error, error=(%d)%s", e, strerror(e));
        return -1;
    }
    if (DRAVUartSetup(fd.Get()) != 0) return -1;
    const std::string_view command = SerialCommand(code);
    if (!qlibc::WriteAll(fd.Get(), command.data(), command.size())) {
        int e = errno;
        qlibc::Log(LOG_ERR, "write to uart2 error, error=(%d)%s", e, strerror(e));
        return -1;
    }
    return 0;
}

int SendToAcm(char command) {
    // O_NONBLOCK keeps the open from waiting for a carrier.
    qlibc::Fd fd(open("/dev/ttyACM0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || !qlibc::WriteAll(fd.Get(), &command, 1)) {
        qlibc::Log(LOG_ERR, "open CdcAcm error.");
        return -1;
    }
    return 0;
}

}  // namespace

int DRAVHwEventSend(int code, int length, const char *szText) {
    if (length != 0 && szText == nullptr) return -1;
    int result = 0;
    // A negative length skips this route, and only the ACM device can still get the event.
    if (length >= 0)
        result = DRAVSupportUart2() == 0 ? SendToDevice(code, length, szText) : SendToSerial(code);
    if (drav::power::SupportAcm() && code >= 0x5200 && code <= 0x5207) {
        // Find cannot give nullptr here: the table lists each code from 0x5200 to 0x5207, with its
        // ACM byte.
        if (SendToAcm(Find(code)->acm) != 0) result |= -1;
    }
    return result;
}
