#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/fs.h"
#include "updater/configupdate/steps_internal.h"

int UpdateRcdScripts(void) {
    static const char kDir[] = "/usr/local/etc/rc.d";
    const auto each = [](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        // The names "*.sh" matches: a leading dot is never matched by the star.
        std::string_view name(m.name);
        if (name.starts_with(".") || !name.ends_with(".sh")) return false;
        // The start script of an installed package: the package has its folder.
        std::string package = "/var/packages/" + std::string(name.substr(0, name.size() - 3));
        if (qlibc::Exists(package.c_str())) (void)unlinkat(m.dir, m.name, 0);
        return false;
    };
    if (qlibc::dirs::EachEntryInRootDir(kDir, each)) return 0;
    // No folder, like no script, leaves nothing to do.
    if (errno == ENOENT) return 0;
    UPDT_LIB_LOG("Failed to read %s (%m)", kDir);
    return -1;
}
