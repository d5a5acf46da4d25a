/*
 * Builds the shell script that answers device-mapper calls, with the log paths and the block
 * device pasted in when it is installed.
 */
#include "support/dmsetup.h"

#include "support/appliance.h"
#include "support/files.h"

namespace testsupport {

void InstallDmsetup(const std::string &blockDevice) {
    MakeDirs("/dev/mapper");
    // The failure check runs first, so a failing verb records no table and touches no node. grep
    // -x compares whole lines, and cp -a copies the device node itself instead of reading the
    // device.
    Appliance().StandIn("/sbin/dmsetup",
                        std::string("if [ -f ") + kDmsetupFail + " ] && grep -qx \"$1\" " +
                            kDmsetupFail +
                            "; then exit 1; fi\n"
                            "case \"$1\" in\n"
                            "create|reload) { printf '%s %s\\t' \"$1\" \"$2\"; cat; } >> " +
                            kDmsetupTables +
                            " ;;\n"
                            "esac\n"
                            "case \"$1\" in\n"
                            "create) cp -a '" +
                            blockDevice +
                            "' \"/dev/mapper/$2\" ;;\n"
                            "remove) rm -f \"/dev/mapper/$2\" ;;\n"
                            "esac\n"
                            "exit 0");
}

}  // namespace testsupport
