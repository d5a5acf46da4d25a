/*
 * Copies four mail configuration files, under their own names, into a backup folder. Each file is
 * tried on its own, so one that fails does not hold back the rest.
 */
#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "updater/configupdate/steps_internal.h"

int UpdateMailConfBackup(void) {
    static const char kBackup[] = "/usr/drav/etc/packages/Quillhost/OldConf/";
    // A failure here is only logged; the copies are still tried, and the step returns 0 whatever
    // they give.
    if (!qlibc::dirs::MakeDirs(kBackup)) UPDT_LIB_LOG("backup aliases failed.");
    static const char kFrom[] = "/usr/drav/postdock/etc/";
    static const struct {
        const char *name;
        const char *failure;
    } kFiles[] = {
        {"aliases", "backup aliases failed."},
        {"main.cf", "backup main.cf failed."},
        {"master.cf", "backup master.cf failed."},
        {"dovecot.conf", "backup dovecot.conf failed."},
    };
    // A file the old mail server never had is no failure.
    for (const auto &f : kFiles)
        if (!qlibc::dirs::CopyFilePath(std::string(kFrom) + f.name,
                                       std::string(kBackup) + f.name) &&
            errno != ENOENT)
            UPDT_LIB_LOG("%s", f.failure);
    return 0;
}
