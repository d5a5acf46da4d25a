#include "updater/configupdate/steps_internal.h"

int UpdateMailConfBackup(void) {
    static const char kBackup[] = "/usr/drav/etc/packages/Quillhost/OldConf/";
    if (UPDTSystem("/bin/mkdir -p /usr/drav/etc/packages/Quillhost/OldConf > /dev/null 2>&1") != 0)
        UPDT_LIB_LOG("backup aliases failed.");
    static const struct {
        const char *file;
        const char *failure;
    } kFiles[] = {
        {"/usr/drav/postdock/etc/aliases", "backup aliases failed."},
        {"/usr/drav/postdock/etc/main.cf", "backup main.cf failed."},
        {"/usr/drav/postdock/etc/master.cf", "backup master.cf failed."},
        {"/usr/drav/postdock/etc/dovecot.conf", "backup dovecot.conf failed."},
    };
    // A file the old mail server never had is no failure (cp's own exit code).
    for (const auto &f : kFiles)
        if (QLIBCExec("/bin/cp", f.file, kBackup, nullptr, nullptr) < 0)
            UPDT_LIB_LOG("%s", f.failure);
    return 0;
}
