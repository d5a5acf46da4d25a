#include <dirent.h>

#include <cstring>
#include <string_view>

#include "updater/configupdate/steps_internal.h"

int UpdateOpenVpnPlugin(void) {
    static const char kDir[] = "/usr/drav/etc/dravvpnclient/openvpn";
    static const char kPlugin[] =
        "/lib/openvpn/openvpn-down-root.so /usr/drav/etc.defaults/dravvpnclient/scripts/ip-down";
    qlibc::DirPtr dir(opendir(kDir));
    if (dir == nullptr) {
        UPDT_LIB_LOG("Fail to open folder (%s) (%m)", kDir);
        return 0;
    }
    const std::string directive = std::string("plugin ") + kPlugin;
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_type != DT_REG) continue;
        std::string_view name(entry->d_name);
        // The whole path: a cut one named another file.
        std::string path = std::string(kDir) + "/" + entry->d_name;
        if (name.starts_with("ovpn_") && name.ends_with(".conf")) {
            if (QLIBCFileSetKeyValue(path.c_str(), "plugin", kPlugin, nullptr) < 0)
                UPDT_LIB_LOG("Failed to Set key %s to file %s.", "plugin", path.c_str());
        } else if (name.starts_with("client_o")) {
            if (QLIBCFileSetLine(path.c_str(), "plugin", directive.c_str(), 0) < 0)
                UPDT_LIB_LOG("Failed to Set line to file %s.", path.c_str());
        }
    }
    return 0;
}
