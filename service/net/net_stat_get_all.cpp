/*
 * Fills the caller's array with the byte and packet counters of the network interfaces and sorts
 * it by name. A line that ParseLine rejects leaves its slot free for the next one. Sorting comes
 * after the limit n, so when more interfaces exist the result is the first n read, not the first n
 * by name.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/platform/net_if.h"
#include "drav_service.h"

namespace {

// One interface's line ("  name: counters..."), false for a line that is none
// or names a monitor interface.
bool ParseLine(std::string_view line, DRAV_NET_STAT *pStat) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    if (name.find("mon.") != std::string_view::npos) return false;
    std::string counters(line.substr(colon + 1));
    long long rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
    // The six skipped fields are the remaining receive counters, so the last two conversions land
    // on the transmitted bytes and packets.
    if (sscanf(counters.c_str(), "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &rxBytes,
               &rxPackets, &txBytes, &txPackets) != 4)
        return false;
    memset(pStat, 0, sizeof(*pStat));
    qlibc::CopyCut(pStat->szName, name);
    pStat->rxBytes = rxBytes;
    pStat->rxPackets = rxPackets;
    pStat->txBytes = txBytes;
    pStat->txPackets = txPackets;
    pStat->valid = 1;
    return true;
}

}  // namespace

int DRAVNetStatGetAll(DRAV_NET_STAT *pStat, int n) {
    if (pStat == nullptr || n < 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::FilePtr fp(qlibc::platform::NetIf().openCounters());
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    qlibc::file::LineReader reader(fp.get());
    std::string_view line;
    int lineNo = 0, count = 0;
    // The first two lines are the heading.
    while (count < n && reader.Next(&line)) {
        if (++lineNo <= 2) continue;
        if (ParseLine(line, &pStat[count])) ++count;
    }
    // A read error fails the whole call, although records may already have been written to the
    // array.
    if (reader.Failed()) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    std::sort(pStat, pStat + count, [](const DRAV_NET_STAT &a, const DRAV_NET_STAT &b) {
        return strcmp(a.szName, b.szName) < 0;
    });
    return count;
}
