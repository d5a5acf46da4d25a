/*
 * Edits one line of a configuration file, chosen by the key it holds. A null szLine goes straight
 * to removal; otherwise a lookup decides between replacing and appending, and a failed step is
 * logged by Failed, which supplies the -1.
 */
#include "service/conf/key_line_update.h"

#include "core/cxx/log.h"

namespace drav::conf {
namespace {

int Failed(const char *verb, const char *szWhat, const char *opName,
           const std::source_location &where) {
    qlibc::Log(LOG_ERR, "%s (%d) Failed to %s line in %s (0x%x)", opName, qlibc::Line(where), verb,
               szWhat, QLIBCErrGet());
    return -1;
}

}  // namespace

int KeyLineUpdate(const char *szFile, const char *szWhat, const char *opName, const char *szKey,
                  const char *szLine, std::source_location where) {
    if (szKey == nullptr) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return -1;
    }
    if (szLine == nullptr) {
        return QLIBCFileSetLine(szFile, szKey, nullptr, 0) < 0
                   ? Failed("remove", szWhat, opName, where)
                   : 0;
    }
    // Only the lookup's return code matters; the text it puts here is not used.
    char found[128];
    int rc = QLIBCFileGetLine(szFile, szKey, found, sizeof(found), 0);
    if (rc < 0) return Failed("get", szWhat, opName, where);
    if (rc > 0) {
        // Zero is a failure here, unlike in the removal above, because the lookup has just found a
        // line to replace.
        return QLIBCFileSetLine(szFile, szKey, szLine, 0) <= 0
                   ? Failed("set", szWhat, opName, where)
                   : 0;
    }
    return QLIBCFileAddLine(szFile, nullptr, szLine, 0x200) <= 0
               ? Failed("add", szWhat, opName, where)
               : 0;
}

}  // namespace drav::conf
