/*
 * Converts share access lists between smb.conf's quoted form and the record's comma form, and
 * derives the access type that the lists give "@users". ConfListValue quotes an entry holding a
 * separator so that ConfListEntries reads it back whole.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cxx/text.h"
#include "share/share/share_internal.h"

namespace {

// Where Samba ends a list entry outside quotes.
constexpr std::string_view kSambaSeparators = " \t,;\n\r";

}  // namespace

std::vector<std::string> drav::share::ConfListEntries(std::string_view value) {
    std::vector<std::string> entries;
    std::string entry;
    bool quoted = false;
    for (char c : value) {
        if (c == '"') {
            // The quote itself is dropped and only switches separators off or on: "a b",c gives
            // the entries a b and c.
            quoted = !quoted;
        } else if (!quoted && kSambaSeparators.find(c) != std::string_view::npos) {
            if (!entry.empty()) entries.push_back(std::move(entry));
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.empty()) entries.push_back(std::move(entry));
    return entries;
}

int drav::share::ConfListValue(std::string_view list, std::string *pValue) {
    pValue->clear();
    bool first = true;
    for (std::string_view field : qlibc::Split(list, ',')) {
        const std::string entry(field);
        // The reader knows no escape, so a quote inside an entry would be lost and flip its
        // quoting. On failure *pValue keeps the entries joined so far.
        if (entry.find('"') != std::string::npos) {
            QLIBC_LOG(LOG_ERR, "list entry [%s] holds a double quote", entry.c_str());
            return QLIBC_FAIL(QLIBC_E_PARAM);
        }
        if (!first) *pValue += ',';
        first = false;
        if (entry.find_first_of(kSambaSeparators) != std::string::npos)
            *pValue += '"' + entry + '"';
        else
            *pValue += entry;
    }
    return 0;
}

int drav::share::FTypeOfLists(const char *szNoAccess, const char *szWrite, const char *szRead) {
    static constexpr int kTypeOfList[3] = {DRAV_SHARE_FTYPE_NA, DRAV_SHARE_FTYPE_RW,
                                           DRAV_SHARE_FTYPE_RO};
    const char *lists[3] = {szNoAccess, szWrite, szRead};
    // The first list holding "@users" wins: named in both the no-access and write lists, it gets
    // no access.
    for (int i = 0; i < 3; ++i) {
        if (lists[i] == nullptr) continue;
        // The entry itself: a group "@users2" decides nothing.
        for (std::string_view rest = lists[i];;) {
            const size_t comma = rest.find(',');
            if (rest.substr(0, comma) == "@users") return kTypeOfList[i];
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // On 0, AllocFromSection turns to "guest ok" and "writeable".
    return 0;
}
