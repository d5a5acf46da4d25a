/*
 * Walks the VPN client folder and puts the same plugin setting into two kinds of file, told apart
 * by name. Failures, even that of opening the folder, are logged and the step still returns 0.
 */
#include <dirent.h>

#include <cstring>
#include <string_view>

#include "core/cxx/dirs.h"
#include "updater/configupdate/steps_internal.h"

int UpdateOpenVpnPlugin(void) {
    static const char kDir[] = "/usr/drav/etc/dravvpnclient/openvpn";
    static const char kPlugin[] =
        "/lib/openvpn/openvpn-down-root.so /usr/drav/etc.defaults/dravvpnclient/scripts/ip-down";
    // The same setting as a whole line, keyword included, since QLIBCFileSetLine is given the full
    // text and not a key and a value.
    const std::string directive = std::string("plugin ") + kPlugin;
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (m.type != DT_REG) return false;
        std::string_view name(m.name);
        // The whole path: a cut one named another file.
        std::string path = std::string(kDir) + "/" + m.name;
        // For example, ovpn_1.conf gets the key and value, client_o1 the whole line, and
        // ovpn_1.txt is left alone.
        if (name.starts_with("ovpn_") && name.ends_with(".conf")) {
            if (QLIBCFileSetKeyValue(path.c_str(), "plugin", kPlugin, nullptr) < 0)
                UPDT_LIB_LOG("Failed to Set key %s to file %s.", "plugin", path.c_str());
        } else if (name.starts_with("client_o")) {
            if (QLIBCFileSetLine(path.c_str(), "plugin", directive.c_str(), 0) < 0)
                UPDT_LIB_LOG("Failed to Set line to file %s.", path.c_str());
        }
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(kDir, each))
        UPDT_LIB_LOG("Fail to open folder (%s) (%m)", kDir);
    return 0;
}
