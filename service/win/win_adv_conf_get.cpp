/*
 * Reads the advanced Samba options from smbinfo.conf into the caller's record. The section is
 * loaded into a hash once, and small helpers turn its text into flags, numbers and strings. A key
 * that is absent reads as off, 0 or empty, except for the winbind group depth, which has its own
 * default.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/win/win_adv_conf.h"

namespace {

// 1 when the key is present and its value is the text byte for byte.
int WINIAdvConfKeyIs(const QLIBSZHASH *pHash, const char *szKey, const char *szText) {
    const char *szValue = QLIBCSzHashGetValue(pHash, szKey);
    return szValue != nullptr && strcmp(szValue, szText) == 0 ? 1 : 0;
}

// An absent key and text that does not start with a number both give 0.
int Number(const QLIBSZHASH *pHash, const char *szKey) {
    const char *szValue = QLIBCSzHashGetValue(pHash, szKey);
    return szValue != nullptr ? atoi(szValue) : 0;
}

// An absent key leaves the field as it was, so it relies on the caller having zeroed the record. A
// longer value is cut to fit.
void Text(const QLIBSZHASH *pHash, const char *szKey, char (&field)[1024]) {
    const char *szValue = QLIBCSzHashGetValue(pHash, szKey);
    if (szValue != nullptr) (void)qlibc::CopyCut(field, szValue);
}

}  // namespace

int DRAVWinAdvConfGet(DRAV_WIN_ADVCONF *pConf) {
    if (!QLIBC_CHECK_ARG(nullptr != pConf, "((void *)0) != pConf")) return -1;
    // Comes before the early returns, so the record holds no stale values on any of them.
    memset(pConf, 0, sizeof(*pConf));
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (!global) return -1;
    // A missing file or section leaves every option off.
    if (QLIBCFileGetSection(drav::win::kSmbInfoConf, drav::win::kAdvSection,
                            qlibc::InOut(global)) <= 0)
        return 0;
    const QLIBSZHASH *h = global.get();
    pConf->blFollowSymlinks = WINIAdvConfKeyIs(h, "follow symlinks", "yes");
    pConf->blWideLinks = WINIAdvConfKeyIs(h, "wide links", "yes");
    pConf->blMsdfsRoot = WINIAdvConfKeyIs(h, "msdfs root", "yes");
    pConf->iLogLevel = Number(h, "log level");
    pConf->blEnableVetoFiles = WINIAdvConfKeyIs(h, "enable veto files", "yes");
    Text(h, "veto files", pConf->szVetoFiles);
    pConf->blServerSigning = WINIAdvConfKeyIs(h, "server signing", "yes");
    // The whole value must be "dirsort"; a list of several modules that includes it reads as off.
    pConf->blDirsort = WINIAdvConfKeyIs(h, "vfs objects", "dirsort");
    pConf->blEnableNt4Enum = WINIAdvConfKeyIs(h, "enable nt4 enum", "yes");
    pConf->blResetOnZeroVc = WINIAdvConfKeyIs(h, "reset on zero vc", "yes");
    pConf->blAdvancedDomainOption = WINIAdvConfKeyIs(h, "advanced_domain_option", "yes");
    int groups = Number(h, "winbind expand groups");
    // Only 1 to 99 is kept: 5 stays 5, while 0, 100, a negative number or an absent key becomes 1.
    pConf->iWinbindExpandGroups = groups > 0 && groups < 100 ? groups : 1;
    Text(h, "register nic", pConf->szRegisterNic);
    return 0;
}
