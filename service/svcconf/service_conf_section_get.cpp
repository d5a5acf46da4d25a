/*
 * Parses one service section of a description file into a record and puts it at the front of the
 * caller's list. The section is read into a hash; title, desc and dst.ports must be present, while
 * title_key, desc_key, port_forward and src.ports may be missing. Port values go through
 * DRAVServiceConfPortsGet. An owner pointer holds the record until the end, so a failed step frees
 * it with its port lists and leaves the caller's list as it was.
 */
#include <cctype>
#include <cstdlib>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/svcconf/svcconf_internal.h"

using drav::svcconf::SplitKey;

namespace {

using SectionPtr = qlibc::Owner<DRAV_SERVICE_CONF_SECTION, DRAVServiceSectionInfoFree>;

int PortsOf(const char *szValue, int direction, DRAV_SERVICE_CONF_PORT **ppPorts,
            const char *szPath, const char *szSection, const char *szTarget) {
    // A null value counts as a failure, which is how a missing dst.ports is refused; for an
    // optional key the caller must test for null first.
    if (szValue != nullptr && DRAVServiceConfPortsGet(szValue, direction, ppPorts) == 0) return 0;
    QLIBC_LOG(LOG_ERR,
              "Service get port error, filepath: %s, section name: %s, target: %s, "
              "draverr=" QLIBC_ERR_STATE_FMT,
              szPath, szSection, szTarget, QLIBC_ERR_STATE_ARGS);
    return -1;
}

}  // namespace

int DRAVServiceConfSectionGet(const char *szPath, const char *szSection,
                              DRAV_SERVICE_CONF_SECTION **ppSections) {
    if (szPath == nullptr || szSection == nullptr || ppSections == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    if (!hash) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int n = QLIBCFileGetSection(szPath, szSection, qlibc::InOut(hash));
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to QLIBCFileGetSection, file: %s, section name: %s, nHashRecords: %d, "
                  "draverr=" QLIBC_ERR_STATE_FMT,
                  szPath, szSection, n, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    SectionPtr section(
        static_cast<DRAV_SERVICE_CONF_SECTION *>(calloc(1, sizeof(DRAV_SERVICE_CONF_SECTION))));
    if (!section) return QLIBC_FAIL(QLIBC_E_NOMEM);
    (void)qlibc::CopyCut(section->szName, szSection);

    auto get = [&](const char *szKey) { return QLIBCSzHashGetValue(hash.get(), szKey); };
    std::string keySection, key;
    // A value without two pieces is ignored and not an error; both fields then stay empty from
    // calloc.
    if (const char *v = get("title_key"); v != nullptr && SplitKey(v, &keySection, &key)) {
        (void)qlibc::CopyCut(section->szTitleKeySection, qlibc::TrimBlanks(keySection));
        (void)qlibc::CopyCut(section->szTitleKey, qlibc::TrimBlanks(key));
    }
    const char *title = get("title");
    if (title == nullptr) {
        QLIBC_LOG(
            LOG_ERR,
            "Get key \"title\" fail! (file: %s, section name: %s), draverr=" QLIBC_ERR_STATE_FMT,
            szPath, szSection, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    (void)qlibc::CopyCut(section->szTitle, title);
    if (const char *v = get("desc_key"); v != nullptr && SplitKey(v, &keySection, &key)) {
        (void)qlibc::CopyCut(section->szDescriptionKeySection, keySection);
        (void)qlibc::CopyCut(section->szDescriptionKey, key);
    }
    const char *desc = get("desc");
    if (desc == nullptr) {
        QLIBC_LOG(
            LOG_ERR,
            "Get key \"desc\" fail! (file: %s, section name: %s), draverr=" QLIBC_ERR_STATE_FMT,
            szPath, szSection, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    (void)qlibc::CopyCut(section->szDescription, desc);
    if (const char *v = get("port_forward"); v != nullptr) {
        // Only the start of the value that fits here is compared. " Yes " counts as yes; other
        // text, such as "1" or "true", gives 0.
        char lower[32];
        (void)qlibc::CopyCut(lower, v);
        for (char *c = lower; *c != '\0'; ++c) *c = static_cast<char>(tolower(*c));
        section->portForward = qlibc::TrimBlanks(lower) == "yes" ? 1 : 0;
    }
    // Direction 0 marks source ports and 1 marks destination ports. The key is optional, but a
    // value that is present and malformed fails the whole section.
    if (const char *v = get("src.ports");
        v != nullptr && PortsOf(v, 0, &section->pSrcPorts, szPath, szSection, "srcPort") < 0)
        return -1;
    if (PortsOf(get("dst.ports"), 1, &section->pDstPorts, szPath, szSection, "dstPort") < 0)
        return -1;
    // pNext must be set before release(), after which section no longer points at the record.
    section->pNext = *ppSections;
    *ppSections = section.release();
    return 0;
}
