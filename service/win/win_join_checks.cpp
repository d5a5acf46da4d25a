#include "core/cxx/text.h"
#include "service/win/win_join.h"

#include <cstring>

namespace drav::win {

std::vector<std::string> SplitCommas(std::string_view list) {
    std::vector<std::string> fields;
    for (;;) {
        size_t comma = list.find(',');
        fields.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return fields;
}

bool JoinFieldsClean(const DRAV_WIN_JOIN_INFO &work, const char *szStep,
                     const std::source_location &where) {
    const std::string_view fields[] = {
        {work.szNetbiosDomain, strnlen(work.szNetbiosDomain, sizeof(work.szNetbiosDomain))},
        {work.szRealm, strnlen(work.szRealm, sizeof(work.szRealm))},
        {work.szDCList, strnlen(work.szDCList, sizeof(work.szDCList))}};
    for (std::string_view field : fields) {
        if (!qlibc::HasControl(field)) continue;
        (void)DRAVWinState1Set(szStep, "Error System.");
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    return true;
}

}  // namespace drav::win
