/*
 * Drops each matching section's header and pairs, but keeps its comment lines.
 */
#include "core/file/file_internal.h"

int QLIBCFileRemoveSection(const char *szFile, const char *szSection) {
    return QLIBCFileModifySection(szFile, szSection, nullptr, nullptr, 0, nullptr);
}
