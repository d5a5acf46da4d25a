/*
 * Learns a domain's workgroup name by asking the servers of a comma-separated list with nmblookup,
 * in order, until one gives a group name. The name goes to the caller and into the workgroup file,
 * from which WINIReadADSWorkgroup takes it later. A server that cannot be asked or gives no name
 * is passed over, but a failed write of the file ends the search.
 */
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "service/win/win_join.h"

namespace {

// The domain's group name in what nmblookup answers for one address, or "".
std::string GroupName(const std::string &answer) {
    for (std::string_view line : qlibc::Lines(answer)) {
        if (line.size() > 1024) line = line.substr(0, 1023);
        if (line.find("#1c$ - #GROUP$") == std::string_view::npos || line.size() < 2) continue;
        // The first character is dropped and the name runs to the next blank: "\tCORP  " gives
        // "CORP". The length test above keeps the rest from being empty. "INet~Services" is a
        // group that IIS registers, not a domain, so the search goes on.
        std::string_view rest = line.substr(1);
        std::string name(rest.substr(0, rest.find(' ')));
        if (name != "INet~Services") return name;
    }
    return "";
}

}  // namespace

int WINIWorkgroup(char *szOut, int cbOut, const char *szList) {
    constexpr const char kStep[] = "WINIWorkgroup";
    if (szOut == nullptr || szList == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kStep, " bad parameter");
        (void)DRAVWinState1Set(kStep, "Error System.");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    for (std::string_view field : qlibc::Split(szList, ',')) {
        const std::string entry(field);
        // A wildcard entry names no server that could be asked.
        if (entry.find('*') != std::string::npos) continue;
        const drav::win::HostPort hp = drav::win::SplitHostPort(entry);
        if (hp.host.empty()) continue;
        // nmblookup asks IPv4 addresses and names only: it reads "2001:db8::10"
        // as an IPv4 address of its own.
        if (hp.v6) {
            qlibc::Log(LOG_ERR, "no NetBIOS lookup of the IPv6 address %s", entry.c_str());
            continue;
        }
        std::string answer;
        // This fails only when the output could not be captured. A lookup that ran but found
        // nothing arrives as an answer without a group name.
        if (!drav::win::ToolOutput({drav::win::kNmblookup, "-A", hp.host}, &answer)) {
            QLIBC_LOG_OP(LOG_ERR, kStep, " : %s fail", drav::win::kNmblookup);
            (void)DRAVWinState1Set(kStep, "Error System.");
            continue;
        }
        std::string name = GroupName(answer);
        if (name.empty()) {
            qlibc::Log(LOG_ERR, "didn't find workgroup name!! check target=%s", entry.c_str());
            continue;
        }
        // The name is cut to the caller's buffer first, and the file is written from that buffer,
        // so both hold the same text.
        qlibc::CopyCut(szOut, cbOut, name);
        // Replaced whole: the domain's name lookups never read a cut or empty file.
        int code = qlibc::file::ReplaceWhole(
            drav::win::kWorkgroupFile, std::string("Workgroup: ") + szOut + "\n",
            qlibc::file::OwnerOrDefault(drav::win::kWorkgroupFile));
        if (code != 0) {
            if (code == QLIBC_E_OPEN)
                QLIBC_LOG_OP(LOG_ERR, kStep, " failed to open %s", drav::win::kWorkgroupFile);
            else
                QLIBC_LOG_OP(LOG_ERR, kStep, " failed to write %s", drav::win::kWorkgroupFile);
            (void)DRAVWinState1Set(kStep, "Error System.");
            // By now szOut is already filled, so callers must go by the return value.
            return QLIBC_FAIL(code);
        }
        qlibc::Log(LOG_ERR, "get domain workgroup:%s", szOut);
        return 0;
    }
    (void)DRAVWinState1Set(kStep, "Can't get domain workgroup.");
    return QLIBC_FAIL(QLIBC_E_NOTFOUND);
}
