/*
 * Removes interfaces that no longer exist from szRegisterNic: the string is split at commas,
 * checked as a list, joined again and saved. If the count is unchanged, nothing is written.
 */
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateWinsNicList(void) {
    qlibc::SzListPtr nics(QLIBCSzListAlloc(1024));
    int cbJoined = 100;
    qlibc::MallocPtr<> joined(static_cast<char *>(calloc(100, 1)));
    if (nics == nullptr || joined == nullptr) return -1;
    DRAV_WIN_ADVCONF conf = {};
    if (DRAVWinAdvConfGet(&conf) < 0) return -1;
    if (conf.szRegisterNic[0] == '\0') return 0;
    if (QLIBCStrSep(conf.szRegisterNic, ",", qlibc::InOut(nics)) < 0) return -1;
    // Taken before the check, which works on this same list. With "eth0,eth5" and no eth5, listed
    // is 2, left is 1 and "eth0" is saved.
    const int listed = nics->nItem;
    // Only interfaces that exist now stay registered.
    const int left = DRAVWinNicCheck(nics.get());
    if (left == listed) return 0;
    memset(conf.szRegisterNic, 0, sizeof conf.szRegisterNic);
    if (left > 0) {
        // The join gets the pointer's address and may replace the buffer, so ownership is let go
        // first and taken back before rc is tested.
        char *buf = joined.release();
        int rc = QLIBCSzListJoin(nics.get(), ",", &buf, &cbJoined);
        joined.reset(buf);
        if (rc < 0) return -1;
        (void)qlibc::CopyCut(conf.szRegisterNic, joined.get());
    }
    return DRAVWinAdvConfSet(conf, 2) < 0 ? -1 : 0;
}
