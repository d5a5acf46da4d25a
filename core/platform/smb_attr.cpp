/*
 * Offers three SMB attribute requests whose real versions fail at once with ENOSYS. The fixture
 * versions write the request to the calls file through FixtureRecord and report success, or the
 * number a file holds for the permission question.
 */
#include "core/platform/smb_attr.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/platform/seam.h"

namespace qlibc::platform {

namespace {

int RealFileControl(int, int, const char *) {
    errno = ENOSYS;
    return -1;
}

int RealHiddenFlag(const char *, int) {
    errno = ENOSYS;
    return -1;
}

int RealKeepPermission(const char *) {
    errno = ENOSYS;
    return -1;
}

// "<request> <path>", one line a request.
int FixtureHiddenFlag(const char *szPath, int request) {
    // Holds "0x", at most eight digits, a blank and the terminator. Request 0x203 on "/a" is
    // recorded as "0x203 /a".
    char line[32];
    (void)snprintf(line, sizeof(line), "0x%X ", static_cast<unsigned>(request));
    // A std::string must not be built from a null pointer, so a null path is recorded as an empty
    // one.
    FixtureRecord(line + std::string(szPath != nullptr ? szPath : ""));
    return 0;
}
// The descriptor is left out, so the record looks the same as one of the hidden-flag call.
int FixtureFileControl(int, int request, const char *szPath) {
    return FixtureHiddenFlag(szPath, request);
}

// "413 <path>"; the answer is the number in the fixture's "syscall413", else 0.
int FixtureKeepPermission(const char *szPath) {
    FixtureRecord("413 " + std::string(szPath != nullptr ? szPath : ""));
    long long answer = 0;
    return qlibc::FirstNumber(FixturePath("syscall413").c_str(), &answer) ? static_cast<int>(answer)
                                                                          : 0;
}

const SmbAttrOps kReal = {RealFileControl, RealHiddenFlag, RealKeepPermission};
const SmbAttrOps kFixture = {FixtureFileControl, FixtureHiddenFlag, FixtureKeepPermission};
constinit Seam<SmbAttrOps> g_seam(kReal, &kFixture);

}  // namespace

const SmbAttrOps &SmbAttr() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
