/*
 * Takes controller entries apart and checks the fields that a join writes into configuration
 * files. SplitHostPort drops the port without checking it, and JoinFieldsClean stops at the first
 * field it refuses.
 */
#include "core/cxx/text.h"
#include "service/win/win_join.h"

#include <cstring>

namespace drav::win {

HostPort SplitHostPort(std::string_view entry) {
    entry = qlibc::TrimBlanks(entry, " \t");
    HostPort hp;
    if (entry.starts_with('[')) {
        const size_t close = entry.find(']');
        hp.v6 = true;
        // The test for the end of the entry comes first, so entry[close + 1] is read only when it
        // exists. "[fe80::1]:88" has close at 8, which gives the 7 bytes "fe80::1".
        hp.wellFormed = close != std::string_view::npos &&
                        (close + 1 == entry.size() || entry[close + 1] == ':');
        if (hp.wellFormed) hp.host = entry.substr(1, close - 1);
    } else {
        const size_t colon = entry.find(':');
        hp.v6 =
            colon != std::string_view::npos && entry.find(':', colon + 1) != std::string_view::npos;
        hp.host = entry.substr(0, hp.v6 ? std::string_view::npos : colon);
    }
    if (hp.host.starts_with('-')) hp.wellFormed = false;
    // Emptied so that a caller testing only for an empty host also passes over malformed entries,
    // "[-x]" among them.
    if (!hp.wellFormed) hp.host.clear();
    return hp;
}

bool JoinFieldsClean(const DRAV_WIN_JOIN_INFO &work, const char *szStep,
                     const std::source_location &where) {
    const std::string_view fields[] = {
        {work.szNetbiosDomain, strnlen(work.szNetbiosDomain, sizeof(work.szNetbiosDomain))},
        {work.szRealm, strnlen(work.szRealm, sizeof(work.szRealm))},
        {work.szDCList, strnlen(work.szDCList, sizeof(work.szDCList))}};
    // Each goes into files of Samba's syntax (smb.ads, smb.conf), where a line whose
    // last byte before blanks is a backslash takes the next line into its value.
    for (std::string_view field : fields) {
        if (!qlibc::HasControl(field) && !qlibc::TrimEnd(field, " ").ends_with('\\')) continue;
        (void)DRAVWinState1Set(szStep, "Error System.");
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    return true;
}

}  // namespace drav::win
