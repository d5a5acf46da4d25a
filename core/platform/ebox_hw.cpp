/*
 * Queries expansion-unit support and exchanges GPIO requests through an attribute file, for real
 * or from fixture files. A GPIO exchange is a write followed by a read of the same path. The
 * fixture keeps the last value written to each path in a map shared by its write and read, and the
 * read uses that value as the key of the answer.
 */
#include "core/platform/ebox_hw.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/platform/seam.h"
#include "core/qlibc.h"

namespace qlibc::platform {
namespace {

constexpr unsigned long kEBoxSupportRequest = 0x80044b29;

int RealSupportQuery(int *pAnswer) {
    const qlibc::Fd fd(open("/dev/dravbios", O_RDWR | O_CLOEXEC));
    if (!fd.Ok()) return -1;
    // The answer is held here first, so the caller's variable is untouched when the request fails.
    int answer = 0;
    if (ioctl(fd.Get(), kEBoxSupportRequest, &answer) < 0) return -1;
    *pAnswer = answer;
    return 0;
}

int RealGpioWrite(const char *szPath, unsigned value) {
    FILE *f = fopen(szPath, "we");
    if (f == nullptr) return -1;
    int n = fprintf(f, "0x%x", value);
    // The kernel takes the request when the buffer is flushed at close.
    if (fclose(f) != 0) return -1;
    // The count of characters, so a value of 0x1f returns 4.
    return n;
}

int RealGpioRead(const char *szPath, char *szValue, int cbValue) {
    return QLIBCFileGetKeyValue(szPath, "gpio", szValue, cbValue, 0);
}

// The last request written to each attribute, as the chip latches it.
std::map<std::string, unsigned> &LastRequests() {
    // Lives as long as the process, so a read sees only the writes made by the same process.
    static std::map<std::string, unsigned> requests;
    return requests;
}

int FixtureSupportQuery(int *pAnswer) {
    FixtureRecord("ioctl /dev/dravbios 0x80044b29");
    long long answer = 0;
    if (!qlibc::FirstNumber(FixturePath("ebox-support").c_str(), &answer)) {
        if (errno == 0) errno = EIO;  // there, but no number
        return -1;
    }
    *pAnswer = static_cast<int>(answer);
    return 0;
}

int FixtureGpioWrite(const char *szPath, unsigned value) {
    char text[16];
    int n = snprintf(text, sizeof(text), "0x%x", value);
    FixtureRecord(std::string("gpio write ") + szPath + " " + text);
    struct stat st;
    // A write to a missing attribute fails and leaves no request behind, though it has already
    // been recorded.
    if (stat(szPath, &st) != 0) return -1;
    // The attribute file itself is not changed, because it holds the answers.
    LastRequests()[szPath] = value;
    return n;
}

int FixtureGpioRead(const char *szPath, char *szValue, int cbValue) {
    FixtureRecord(std::string("gpio read ") + szPath);
    auto it = LastRequests().find(szPath);
    // A read with no earlier write to this path is reported as an absent key.
    if (it == LastRequests().end()) {
        QLIBCErrSet(QLIBC_E_NOTFOUND);
        return 0;
    }
    char key[16];
    // Must match the spelling of the keys in the attribute file: after a write of 31 the line
    // looked for is "0x1f=...".
    snprintf(key, sizeof(key), "0x%x", it->second);
    return QLIBCFileGetKeyValue(szPath, key, szValue, cbValue, 0);
}

const EBoxHwOps kReal = {RealSupportQuery, RealGpioWrite, RealGpioRead};
const EBoxHwOps kFixture = {FixtureSupportQuery, FixtureGpioWrite, FixtureGpioRead};
constinit Seam<EBoxHwOps> g_seam(kReal, &kFixture);

}  // namespace

const EBoxHwOps &EBoxHw() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
