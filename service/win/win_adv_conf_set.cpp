#include <sys/stat.h>

#include <cstdlib>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "share/share/share_internal.h"
#include "service/service_errors.h"
#include "service/win/win_adv_conf.h"

namespace {

struct Option {
    const char *szKey;
    std::string value;
};

const char *YesNo(int bl) {
    return bl != 0 ? "yes" : "no";
}

int SetAll(QLIBSZHASH **ppHash, const std::vector<Option> &options) {
    for (const Option &o : options)
        if (QLIBCSzHashSetValue(ppHash, o.szKey, o.value.c_str()) < 0)
            return QLIBC_FAIL(drav::service::kErrOptionSet);
    return 0;
}

int WINIAdvConfFsSet(QLIBSZHASH **ppHash, const DRAV_WIN_ADVCONF &conf) {
    return SetAll(ppHash, {{"follow symlinks", YesNo(conf.blFollowSymlinks)},
                           {"wide links", YesNo(conf.blWideLinks)},
                           {"allow insecure widelinks", YesNo(conf.blWideLinks)},
                           {"msdfs root", YesNo(conf.blMsdfsRoot)},
                           {"vfs objects", conf.blDirsort != 0 ? "dirsort" : ""},
                           {"enable veto files", YesNo(conf.blEnableVetoFiles)},
                           {"reset on zero vc", YesNo(conf.blResetOnZeroVc)},
                           {"log level", std::to_string(conf.iLogLevel)},
                           {"veto files", conf.szVetoFiles}});
}

// The listed interfaces that exist now, joined again with commas.
bool ExistingNics(const char *szList, std::string *pOut) {
    pOut->clear();
    if (szList[0] == '\0') return true;
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (!names || QLIBCStrSep(szList, ",", qlibc::InOut(names)) < 0) return false;
    if (DRAVWinNicCheck(names.get()) < 0) return false;
    int cb = 1024;
    qlibc::MallocPtr<char> joined(static_cast<char *>(calloc(1, static_cast<size_t>(cb))));
    if (!joined) return false;
    char *p = joined.release();
    int rc = QLIBCSzListJoin(names.get(), ",", &p, &cb);
    joined.reset(p);
    if (rc < 0 || !joined) return false;
    pOut->assign(joined.get());
    return true;
}

int WINIAdvConfDomainSet(QLIBSZHASH **ppHash, const DRAV_WIN_ADVCONF &conf) {
    std::string nics;
    if (!ExistingNics(conf.szRegisterNic, &nics)) return -1;
    return SetAll(ppHash, {{"enable nt4 enum", YesNo(conf.blEnableNt4Enum)},
                           {"server signing", YesNo(conf.blServerSigning)},
                           {"advanced_domain_option", YesNo(conf.blAdvancedDomainOption)},
                           {"register nic", nics},
                           {"winbind expand groups", std::to_string(conf.iWinbindExpandGroups)}});
}

// A key that would read back as another one (cut at a NUL byte into one that ends
// in a blank, or quoted twice) is left out: written, it would stand for a setting
// it never was.
void LeaveOutKeysThatReadBackOtherwise(QLIBSZHASH *pHash) {
    std::vector<std::string> out;
    for (int i = 0; i < pHash->nSlot; ++i) {
        const char *szKey = pHash->slot[i].key;
        if (szKey != nullptr && !qlibc::file::KeyReadsBack(szKey)) out.emplace_back(szKey);
    }
    for (const std::string &key : out) {
        QLIBC_LOG(LOG_ERR, "key [%s] of [%s] would read back as another key: left out", key.c_str(),
                  drav::win::kSmbInfoConf);
        (void)QLIBCSzHashRemoveKey(pHash, key.c_str());
    }
}

// Samba joins the next line, and the key on it, to a line that ends in a backslash.
bool EndsInBackslash(std::string_view value) {
    return qlibc::TrimEnd(value, qlibc::kSpaces).ends_with('\\');
}

// The section alone, through a temporary file renamed over smbinfo.conf.
int WriteSection(const QLIBSZHASH *pHash) {
    struct stat st;
    qlibc::file::FileOwner owner = stat(drav::win::kSmbInfoConf, &st) == 0
                                       ? qlibc::file::OwnerOf(st)
                                       : qlibc::file::NewFileOwner();
    qlibc::file::Rewrite rw;
    if (int code = rw.Open(drav::win::kSmbInfoConf, owner)) return QLIBC_FAIL(code);
    if (QLIBCSzHashToFile(rw.Stream(), drav::win::kAdvSection, pHash, drav::win::kAdvPairFormat) !=
        0)
        return -1;
    if (int code = rw.Commit()) return QLIBC_FAIL(code);
    return 0;
}

}  // namespace

int DRAVWinAdvConfSet(DRAV_WIN_ADVCONF conf, int part) {
    if (!QLIBC_CHECK_ARG(part >= 1 && part <= 3, "0 < part && part < 4")) return -1;
    conf.szVetoFiles[sizeof(conf.szVetoFiles) - 1] = '\0';
    conf.szRegisterNic[sizeof(conf.szRegisterNic) - 1] = '\0';
    // A line end in a value would add lines of its own to the file.
    if (((part & 1) != 0 && qlibc::HasControl(conf.szVetoFiles)) ||
        ((part & 2) != 0 && qlibc::HasControl(conf.szRegisterNic)))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if ((part & 1) != 0) {
        if (EndsInBackslash(conf.szVetoFiles)) {
            QLIBC_LOG(LOG_ERR, "veto files [%s] ends in a backslash: [%s] not written",
                      qlibc::Visible(conf.szVetoFiles, 64).c_str(), drav::win::kSmbInfoConf);
            return QLIBC_FAIL(QLIBC_E_PARAM);
        }
        // Stored as Samba reads it, each run of blanks as one; never longer, so it fits.
        (void)qlibc::CopyWhole(conf.szVetoFiles, drav::share::SambaSqueezed(conf.szVetoFiles));
        // Written bare: no quoting keeps a double quote at an end that Samba drops.
        if (!qlibc::file::QuotesReadBack(conf.szVetoFiles, conf.szVetoFiles)) {
            QLIBC_LOG(LOG_ERR, "veto files [%s] would lose or keep double quotes: [%s] not written",
                      qlibc::Visible(conf.szVetoFiles, 64).c_str(), drav::win::kSmbInfoConf);
            return QLIBC_FAIL(QLIBC_E_PARAM);
        }
    }
    qlibc::SzHashPtr global(QLIBCSzHashAlloc(1024));
    if (!global) return -1;
    if (QLIBCFileGetSection(drav::win::kSmbInfoConf, drav::win::kAdvSection, qlibc::InOut(global)) <
        0)
        return -1;
    if ((part & 2) != 0 && WINIAdvConfDomainSet(qlibc::InOut(global), conf) != 0) return -1;
    if ((part & 1) != 0 && WINIAdvConfFsSet(qlibc::InOut(global), conf) != 0) return -1;
    LeaveOutKeysThatReadBackOtherwise(global.get());
    return WriteSection(global.get());
}
