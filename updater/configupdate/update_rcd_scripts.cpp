#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/cxx/fs.h"
#include "updater/configupdate/steps_internal.h"

int UpdateRcdScripts(void) {
    static const char kDir[] = "/usr/local/etc/rc.d";
    qlibc::DirPtr dir(opendir(kDir));
    // No folder, like no script, leaves nothing to do.
    if (dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        UPDT_LIB_LOG("Failed to read %s (%m)", kDir);
        return -1;
    }
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                UPDT_LIB_LOG("Failed to read %s (%m)", kDir);
                result = -1;
            }
            break;
        }
        // The names "*.sh" matches: a leading dot is never matched by the star.
        std::string_view name(entry->d_name);
        if (name.starts_with(".") || !name.ends_with(".sh")) continue;
        // The start script of an installed package: the package has its folder.
        std::string package = "/var/packages/" + std::string(name.substr(0, name.size() - 3));
        if (qlibc::Exists(package.c_str()))
            (void)unlink((std::string(kDir) + "/" + entry->d_name).c_str());
    }
    return result;
}
