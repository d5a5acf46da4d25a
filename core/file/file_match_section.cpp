/*
 * Gives 1 when the line names the section, else 0; a null pointer fails even with len 0.
 */
#include "core/file/file_internal.h"

int QLIBCFileMatchSection(const char *line, int len, const char *szSection) {
    if (line == nullptr || szSection == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (len <= 0) return 0;
    return qlibc::file::NamesSection(std::string_view(line, static_cast<size_t>(len)), szSection)
               ? 1
               : 0;
}
