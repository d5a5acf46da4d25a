/*
 * Collects the distinct local ports within low..high from the kernel's TCP or UDP socket tables,
 * the IPv4 table before the IPv6 one. One count and one capacity run through both tables, so a
 * port found in both is stored once, and a full array ends the reading early.
 */
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "drav_service.h"

namespace {

// Adds the local ports of one socket table; false once the list is full.
bool AddPorts(const char *szFile, int low, int high, int *pPorts, int cap, int *pCount) {
    bool room = *pCount < cap;
    int rc = qlibc::file::ReadLines(szFile, [&](std::string_view line) {
        if (!room) return qlibc::file::Visit::kStop;
        std::string text(line);
        unsigned port = 0;
        // The header and other lines without a local address are passed over.
        if (sscanf(text.c_str(), "%*d: %*64[0-9A-Fa-f]:%X", &port) != 1)
            return qlibc::file::Visit::kNext;
        // Widened to a signed type first: compared directly with an unsigned port, a low of -1
        // would become 4294967295 and shut out every port.
        if (static_cast<long long>(port) < low || static_cast<long long>(port) > high)
            return qlibc::file::Visit::kNext;
        for (int i = 0; i < *pCount; ++i)
            if (pPorts[i] == static_cast<int>(port)) return qlibc::file::Visit::kNext;
        pPorts[(*pCount)++] = static_cast<int>(port);
        room = *pCount < cap;
        return qlibc::file::Visit::kNext;
    });
    if (rc == QLIBC_E_OPEN) QLIBC_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", szFile, errno);
    return room;
}

}  // namespace

int DRAVNetPortUsedGet(int *pPorts, int *pnPorts, int low, int high, int protocol) {
    if (pPorts == nullptr || pnPorts == nullptr || *pnPorts < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *files[2] = {"/proc/net/tcp", "/proc/net/tcp6"};
    if (protocol != 1) {
        files[0] = "/proc/net/udp";
        files[1] = "/proc/net/udp6";
    }
    // *pnPorts is the array's capacity on entry and the number of ports stored on return.
    int cap = *pnPorts, count = 0;
    for (const char *szFile : files)
        if (!AddPorts(szFile, low, high, pPorts, cap, &count)) break;
    *pnPorts = count;
    return 0;
}
