#include "core/platform/smb_attr.h"

#include <cerrno>
#include <cstdio>
#include <string>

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

// "<request> <path>", one line a request.
int FixtureHiddenFlag(const char *szPath, int request) {
    char line[32];
    (void)snprintf(line, sizeof(line), "0x%X ", static_cast<unsigned>(request));
    FixtureRecord(line + std::string(szPath != nullptr ? szPath : ""));
    return 0;
}
int FixtureFileControl(int, int request, const char *szPath) {
    return FixtureHiddenFlag(szPath, request);
}

const SmbAttrOps kReal = {RealFileControl, RealHiddenFlag};
const SmbAttrOps kFixture = {FixtureFileControl, FixtureHiddenFlag};
constinit Seam<SmbAttrOps> g_seam(kReal, &kFixture);

}  // namespace

const SmbAttrOps &SmbAttr() {
    return g_seam.Current();
}

const SmbAttrOps *SetSmbAttr(const SmbAttrOps *pOps) {
    return g_seam.Install(pOps);
}

}  // namespace qlibc::platform
