/*
 * Splits, removes and parses entries of the layer status file, whose lines have the form
 * key="entry".
 */
#include <sys/stat.h>

#include <cerrno>

#include "storage/vspace/vspace_internal.h"

namespace drav::vspace {

bool SplitLine(std::string_view line, std::string *pKey, std::string *pEntry) {
    size_t eq = line.find("=\"");
    if (eq == std::string_view::npos) return false;
    size_t end = line.rfind('"');
    // A lone opening quote is found by both searches, so end is eq + 1 and the line is refused.
    // For a="b", eq is 1 and end is 4, which leaves one character from position 3: b.
    if (end <= eq + 1) return false;
    pKey->assign(line.substr(0, eq));
    pEntry->assign(line.substr(eq + 2, end - eq - 2));
    return true;
}

bool RemoveEntry(const char *szKey) {
    if (QLIBCFileRemoveKey(kStatusFile, szKey) >= 0) return true;
    // An open error passes only when stat confirms that the file does not exist.
    struct stat st;
    if (QLIBCErrGet() == QLIBC_E_OPEN && stat(kStatusFile, &st) != 0 && errno == ENOENT)
        return true;
    QLIBC_LOG(LOG_ERR, "failed to remove key (%s) of %s. ret = %d " QLIBC_ERR_STATE_FMT, szKey,
              kStatusFile, -1, QLIBC_ERR_STATE_ARGS);
    return false;
}

int ParseEntry(const std::string &entry, qlibc::SzHashPtr *pHash) {
    pHash->reset(QLIBCSzHashAlloc(512));
    if (*pHash == nullptr) return QLIBC_E_NOMEM;
    if (DRAVVirtualSpaceLayerEntryParse(entry.c_str(), qlibc::InOut(*pHash), nullptr) != 0)
        return QLIBCErrGet() != 0 ? QLIBCErrGet() : QLIBC_E_PARAM;
    return 0;
}

}  // namespace drav::vspace
