/*
 * Moves the intermediate CA certificate from the Apache folder to the ssl.intercrt folder by copy
 * and then delete. A failure before the delete returns -1 with the old file still in place.
 */
#include <cerrno>

#include "core/cxx/dirs.h"
#include "updater/configupdate/steps_internal.h"

int UpdateServerCaCrtMove(void) {
    // Without the old file there is nothing to move, so a run after a finished one returns 0 here.
    if (!QLIBCFileIsRegular("/usr/drav/apache/conf/server-ca.crt")) return 0;
    // Copied before the old one goes: a run stopped between the two copies again.
    if (!qlibc::dirs::MakeDirs("/usr/drav/etc/ssl/ssl.intercrt")) {
        UPDT_LIB_LOG("%s failed.(errno:%d/%m)", "/bin/mkdir -p /usr/drav/etc/ssl/ssl.intercrt",
                     errno);
        return -1;
    }
    if (!qlibc::dirs::CopyFilePath("/usr/drav/apache/conf/server-ca.crt",
                                   "/usr/drav/etc/ssl/ssl.intercrt/server-ca.crt")) {
        UPDT_LIB_LOG("%s failed.(errno:%d/%m)",
                     "/bin/cp /usr/drav/apache/conf/server-ca.crt "
                     "'/usr/drav/etc/ssl/ssl.intercrt/server-ca.crt'",
                     errno);
        return -1;
    }
    (void)UPDTSystem("/bin/rm /usr/drav/apache/conf/server-ca.crt");
    return 0;
}
