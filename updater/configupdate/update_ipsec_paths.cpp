/*
 * Brings the ipsec program and its lib and libexec folders out of /usr/local. Whatever already
 * stands in the new place wins, and the old copy is then deleted instead of moved. Command results
 * are dropped, so 0 comes back even after a failed move.
 */
#include "core/cxx/dirs.h"
#include "updater/configupdate/steps_internal.h"

namespace {

// The libraries' folder of the new place: kept when it is there, else moved in.
void MoveDir(const char *szNew, const char *szRemoveCommand, const char *szOld,
             const char *szMoveCommand) {
    if (QLIBCFileCheckDir(szNew))
        (void)UPDTSystem(szRemoveCommand);
    else if (QLIBCFileCheckDir(szOld))
        (void)UPDTSystem(szMoveCommand);
}

}  // namespace

int UpdateIpsecPaths(void) {
    if (QLIBCFileIsRegular("/usr/sbin/ipsec"))
        (void)UPDTSystem("/bin/rm -rf /usr/local/sbin/ipsec");
    else if (QLIBCFileIsRegular("/usr/local/sbin/ipsec"))
        (void)UPDTSystem("/bin/mv /usr/local/sbin/ipsec /usr/sbin/ipsec");
    // mv does not create a missing parent, so this folder must exist before the two moves below.
    if (!QLIBCFileCheckDir("/usr/drav/ipsec")) (void)qlibc::dirs::MakeDirs("/usr/drav/ipsec");
    MoveDir("/usr/drav/ipsec/lib", "/bin/rm -rf /usr/local/lib/ipsec", "/usr/local/lib/ipsec",
            "/bin/mv /usr/local/lib/ipsec /usr/drav/ipsec/lib");
    MoveDir("/usr/drav/ipsec/libexec", "/bin/rm -rf /usr/local/libexec/ipsec",
            "/usr/local/libexec/ipsec", "/bin/mv /usr/local/libexec/ipsec /usr/drav/ipsec/libexec");
    return 0;
}
