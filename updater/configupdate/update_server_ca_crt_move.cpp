#include <cerrno>

#include "updater/configupdate/steps_internal.h"

int UpdateServerCaCrtMove(void) {
    if (!QLIBCFileIsRegular("/usr/drav/apache/conf/server-ca.crt")) return 0;
    // Copied before the old one goes: a run stopped between the two copies again.
    for (const char *command : {"/bin/mkdir -p /usr/drav/etc/ssl/ssl.intercrt",
                                "/bin/cp /usr/drav/apache/conf/server-ca.crt "
                                "'/usr/drav/etc/ssl/ssl.intercrt/server-ca.crt'"}) {
        if (UPDTSystem(command) != 0) {
            UPDT_LIB_LOG("%s failed.(errno:%d/%m)", command, errno);
            return -1;
        }
    }
    (void)UPDTSystem("/bin/rm /usr/drav/apache/conf/server-ca.crt");
    return 0;
}
