/*
 * Reads a SAS address from the first line of a file, as hexadecimal digits behind a two-character
 * prefix: 0x500a gives 20490. The prefix is skipped by length, not compared.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "core/cxx/small_file.h"
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureSASAddressGet(const char *szPath, uint64_t *pullAddr) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(pullAddr != nullptr, "((void *)0) != pullAddr"))
        return -1;
    std::string line;
    if (qlibc::FirstLine(szPath, &line, 127) == qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_ERR, "Open %s failed. ", szPath);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // Cutting at the carriage return makes a line that holds nothing else count as empty, which is
    // an error.
    line.resize(strcspn(line.c_str(), "\r"));
    if (line.empty()) {
        QLIBC_LOG(LOG_ERR, "%s have no address. ", szPath);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    // The text behind the "0x"; a line shorter than that has nothing behind it.
    const char *hex = line.size() >= 2 ? line.c_str() + 2 : "";
    *pullAddr = strtoull(hex, nullptr, 16);
    return 0;
}
