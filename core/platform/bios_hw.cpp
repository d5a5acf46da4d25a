/*
 * Sends requests to the hardware-control device, or imitates them from files, through one of two
 * operation tables held by a seam. A caller takes the table from BiosHw, opens a descriptor and
 * passes it to the requests. The imitated requests ignore that descriptor and record themselves
 * before they answer.
 */
#include "core/platform/bios_hw.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/pause.h"
#include "core/cxx/small_file.h"
#include "core/cxx/text.h"
#include "core/platform/machine.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

// Both tables share this, since Machine() itself picks the real or the fixture node.
int OpenDevice() {
    return Machine().openNode("/dev/dravbios", O_RDWR);
}

int RealRequest(int fd, unsigned long code, void *pRecord, size_t) {
    return ioctl(fd, code, pRecord);
}

int RealEupQuery(int fd) {
    // The request declares an int; the answer is its result.
    int zero = 0;
    return ioctl(fd, kBiosEupQuery, &zero);
}

void Sleep(unsigned ms) {
    qlibc::PauseMs(ms);
}

// The first number of a fixture file, or dflt.
int Answer(const char *szName, int dflt) {
    long long v = dflt;
    return qlibc::FirstNumber(FixturePath(szName).c_str(), &v) ? static_cast<int>(v) : dflt;
}

bool Fails(const char *szCode) {
    bool found = false;
    const std::string_view code(szCode);
    (void)qlibc::file::ReadLinesHolding(
        FixturePath("bios-fail").c_str(), code, [&](std::string_view line) {
            // Only a whole line counts; a longer line that merely contains the code does not make
            // the request fail.
            found = qlibc::WithoutNewline(line) == code;
            return found ? qlibc::file::Visit::kStop : qlibc::file::Visit::kNext;
        });
    return found;
}

int FixtureRequest(int, unsigned long code, void *pRecord, size_t cbRecord) {
    char szCode[16];
    snprintf(szCode, sizeof(szCode), "0x%08lX", code);
    std::string line = std::string("ioctl ") + szCode + " ";
    const auto *p = static_cast<const unsigned char *>(pRecord);
    for (size_t i = 0; i < cbRecord; ++i) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x", p[i]);
        line += hex;
    }
    // Recorded before the failure check and before the answer is stored, so failed requests appear
    // too, with the bytes as sent.
    FixtureRecord(line);
    if (Fails(szCode)) {
        errno = EIO;
        return -1;
    }
    // The answer goes into the record's third byte and keeps only its low eight bits, so 300 reads
    // as 44.
    if (code == kBiosSuperioRead && cbRecord == 3)
        static_cast<unsigned char *>(pRecord)[2] = static_cast<unsigned char>(Answer("superio", 0));
    return 0;
}

int FixtureEupQuery(int) {
    FixtureRecord("ioctl 0xC0044BDA");
    return Answer("eup", 1);
}

void FixturePause(unsigned ms) {
    FixtureRecord("pause " + std::to_string(ms));
    // Whole-number division: 250 ms becomes 2 ms, and anything under 100 ms becomes 0.
    Sleep(ms / 100);
}

const BiosHwOps kReal = {OpenDevice, RealRequest, RealEupQuery, Sleep};
const BiosHwOps kFixture = {OpenDevice, FixtureRequest, FixtureEupQuery, FixturePause};
constinit Seam<BiosHwOps> g_seam(kReal, &kFixture);

}  // namespace

const BiosHwOps &BiosHw() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
