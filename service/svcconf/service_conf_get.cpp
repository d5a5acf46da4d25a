/*
 * Reads one description file into a record and puts it at the front of the caller's list. The
 * section names are listed first; then [global] fills the record's own fields and the other valid
 * names are parsed into its section list. A bad section is skipped, and the file is refused when
 * no service section is left. The owner pointer frees the half-built record on an early return.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

using ConfPtr = qlibc::Owner<DRAV_SERVICE_CONF, DRAVServiceConfListFree>;

void ReadGlobal(const char *szPath, DRAV_SERVICE_CONF *pConf) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    int n = hash ? QLIBCFileGetSection(szPath, "global", qlibc::InOut(hash)) : -1;
    // A [global] that cannot be read leaves the zeroed fields as they are, so version stays 0; one
    // that is read but has no version gets 1.
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to QLIBCFileGetSection, file: %s, section name: global, nHashRecords: "
                  "%d, draverr=" QLIBC_ERR_STATE_FMT,
                  szPath, n, QLIBC_ERR_STATE_ARGS);
        return;
    }
    const char *version = QLIBCSzHashGetValue(hash.get(), "version");
    pConf->version = version != nullptr ? atoi(version) : 1;
    if (const char *v = QLIBCSzHashGetValue(hash.get(), "support_key"))
        (void)qlibc::CopyCut(pConf->szSupportKey, v);
    if (const char *v = QLIBCSzHashGetValue(hash.get(), "run_key"))
        (void)qlibc::CopyCut(pConf->szRunKey, v);
}

}  // namespace

int DRAVServiceConfGet(const char *szPath, DRAV_SERVICE_CONF **ppList) {
    if (szPath == nullptr || ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    int n = names ? QLIBCFileEnumSection(szPath, qlibc::InOut(names)) : -1;
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to QLIBCFileEnumSection %s(ret: %d) or 0 section, "
                  "draverr=" QLIBC_ERR_STATE_FMT,
                  szPath, n, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (n == 1 && strcmp(QLIBCSzListGet(names.get(), 0), "global") == 0) {
        QLIBC_LOG(LOG_ERR,
                  "Configure file format error! (file: %s) Only [global] section, you should "
                  "add at least one service section in the file. draverr=" QLIBC_ERR_STATE_FMT,
                  szPath, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    ConfPtr conf(static_cast<DRAV_SERVICE_CONF *>(calloc(1, sizeof(DRAV_SERVICE_CONF))));
    if (!conf) return QLIBC_FAIL(QLIBC_E_NOMEM);
    for (int i = 0; i < n; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        if (!drav::svcconf::IsSectionName(name)) {
            if (*name == '\0') QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR,
                      "Section name format error (File: %s, Section Name: [%s])! It can not be "
                      "empty, and just can composed of a~z, 0~9, `-`, '_', "
                      "draverr=" QLIBC_ERR_STATE_FMT,
                      szPath, name, QLIBC_ERR_STATE_ARGS);
            continue;
        }
        // Each parsed section goes to the front of pSections, so they end up in reverse of the
        // listed order. The result is ignored because one broken section must not drop the others;
        // the test after the loop catches the case of none.
        if (strcmp(name, "global") == 0)
            ReadGlobal(szPath, conf.get());
        else
            (void)DRAVServiceConfSectionGet(szPath, name, &conf->pSections);
    }
    if (conf->pSections == nullptr) {
        QLIBC_LOG(LOG_ERR, "Get service section fail. (file: %s), draverr=" QLIBC_ERR_STATE_FMT,
                  szPath, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Linked only at the end, so *ppList is unchanged on failure. pNext has to be set before
    // release() gives the record away.
    conf->pNext = *ppList;
    *ppList = conf.release();
    return 0;
}
