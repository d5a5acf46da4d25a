/*
 * Finds the scsi_generic name of the enclosure behind an expander with a glob, and tries to make
 * sure that /dev has a node for it. The bare name goes to szBuf. If the node is absent, its device
 * number is read from the dev file of the match and the node is created.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "core/cxx/small_file.h"
#include "core/platform/machine.h"
#include "disk/enclosure/enclosure_internal.h"

int DRAVSESExpanderDevNodeGet(const char *szExpander, char *szBuf, int cbBuf) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(szExpander != nullptr, "((void *)0) != szExpanderName") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf"))
        return -1;
    char pattern[512];
    snprintf(pattern, sizeof(pattern),
             "%s/%s/device/port-*/end_device-*/target*/*/enclosure/*/device/scsi_generic/*",
             kExpanderDir, szExpander);
    qlibc::Glob g;
    int rc = g.Run(pattern);
    // No match is not an error: the result is 0 and szBuf is left as it was, so only a buffer
    // preset by the caller shows the difference.
    if (rc == GLOB_NOMATCH) return 0;
    if (rc != 0) return QLIBC_FAIL(QLIBC_E_READ);
    const char *match = g.Path(0);
    const std::string node(qlibc::CutLast(match).name);
    if (!qlibc::CopyWhole(szBuf, static_cast<size_t>(cbBuf), node.c_str()))
        return QLIBC_FAIL(QLIBC_E_BUFFER);

    std::string devPath = std::string("/dev/") + node;
    struct stat st;
    if (stat(devPath.c_str(), &st) == 0) return 0;
    std::string devFile = std::string(match) + "/dev";
    std::string line;  // "major:minor"; an empty file gives 0:0
    if (qlibc::FirstLine(devFile.c_str(), &line, 63) == qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_ERR, "Open %s failed. ", devFile.c_str());
        // The name is already in szBuf, so the call still succeeds.
        return 0;
    }
    char *end = nullptr;
    unsigned long maj = strtoul(line.c_str(), &end, 10);
    // For "21:3" the first number stops at the colon, which is stepped over so that the second is
    // read as 3.
    if (*end == ':') end++;
    unsigned long min = strtoul(end, nullptr, 10);
    (void)qlibc::platform::Machine().makeNode(
        devPath.c_str(), S_IFCHR | 0644,
        makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min)));
    return 0;
}
