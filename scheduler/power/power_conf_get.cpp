/*
 * Reads the power entries of one kind from its section of the configuration file. Lines are
 * skipped up to the section's header, then each line that starts with a digit is unpacked into an
 * entry, until the next header, the maximum or the end. The result is the number of entries, 0
 * when the file does not exist, or -1 when the header is not found.
 */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "scheduler/power/power_internal.h"

using qlibc::file::Visit;

namespace {

// "[name]" followed only by blanks.
bool IsHeaderOf(std::string_view line, const std::string &header) {
    return qlibc::TrimEnd(line, qlibc::kSpaces) == header;
}

}  // namespace

int DRAVAutoPowerConfGet(int kind, int max, DRAV_POWER_SCHED *pEntries) {
    if (max > 0 && pEntries == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const std::string header = std::string("[") + drav::power::KindName(kind) + "]";
    bool inSection = false;
    int count = 0;
    int rc = qlibc::file::ReadLines(drav::power::kConfFile, [&](std::string_view line) {
        if (!inSection) {
            inSection = IsHeaderOf(line, header);
            return Visit::kNext;
        }
        // Checked before an entry is stored, so at most max are written; with max 0 a null
        // pEntries is not touched.
        if (count >= max) return Visit::kStop;
        if (!line.empty() && line[0] == '[') return Visit::kStop;
        if (line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) return Visit::kNext;
        // The copy gives strtol the closing NUL that a string_view does not promise.
        int packed = static_cast<int>(strtol(std::string(line).c_str(), nullptr, 10));
        DRAV_POWER_SCHED &e = pEntries[count++];
        e.enabled = static_cast<int8_t>(DRAVAutoPowerValueUnpack(packed, DRAV_POWER_FIELD_ENABLED));
        e.mask = static_cast<int8_t>(DRAVAutoPowerValueUnpack(packed, DRAV_POWER_FIELD_MASK));
        e.hour = static_cast<int8_t>(DRAVAutoPowerValueUnpack(packed, DRAV_POWER_FIELD_HOUR));
        e.minute = static_cast<int8_t>(DRAVAutoPowerValueUnpack(packed, DRAV_POWER_FIELD_MINUTE));
        return Visit::kNext;
    });
    if (rc == QLIBC_E_OPEN) {
        if (errno == ENOENT) return 0;
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // A read fault ends the section where it happened.
    if (!inSection) return -1;
    return count;
}
