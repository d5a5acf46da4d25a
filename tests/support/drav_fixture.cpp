#include "support/drav_fixture.h"

#include <gtest/gtest.h>
#include <mntent.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/appliance.h"
#include "support/files.h"

namespace testsupport {

void InstallGetKeyValue() {
    WriteFile("/bin/get_key_value",
              "#!/bin/sh\n"
              "[ $# -eq 2 ] || exit 2\n"
              "[ -r \"$1\" ] || exit 1\n"
              "while IFS= read -r line; do\n"
              "  case \"$line\" in \"$2=\"*) v=${line#*=}; v=${v#\\\"}; v=${v%\\\"};\n"
              "    printf '%s\\n' \"$v\"; exit 0;; esac\n"
              "done < \"$1\"\n",
              0755);
}

void InstallMdadm() {
    Appliance().StandIn("/sbin/mdadm", std::string("if [ \"$1\" = -E ]; then f=") +
                                           kMdadmExamineDir +
                                           "/\"${2##*/}\"; [ -f \"$f\" ] && cat \"$f\"; fi\n"
                                           "exit 0");
}

void MdadmExamine(const std::string &device, const std::string &text) {
    MakeDirs(kMdadmExamineDir);
    WriteFile(std::string(kMdadmExamineDir) + "/" + device.substr(device.rfind('/') + 1), text);
}

void CoverWithTmpfs(const std::string &dir) {
    MakeDirs(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0)
        ADD_FAILURE() << "mount tmpfs on " << dir << ": " << strerror(errno);
}

void InstallPs(const std::string &lines) {
    WriteFile("/tmp/ps.lines", lines);
    WriteFile("/bin/ps", "#!/bin/sh\ncat /tmp/ps.lines\n", 0755);
}

bool IsMounted(const std::string &mountPoint) {
    FILE *f = setmntent("/proc/mounts", "re");
    if (f == nullptr) return false;
    bool found = false;
    while (struct mntent *m = getmntent(f)) found = found || mountPoint == m->mnt_dir;
    endmntent(f);
    return found;
}

void MountTmpfs(const std::string &source, const std::string &path, unsigned sizeMiB,
                bool readOnly) {
    MakeDirs(path);
    std::string opts = "size=" + std::to_string(sizeMiB) + "m,mode=0755";
    if (mount(source.c_str(), path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, opts.c_str()) != 0)
        ADD_FAILURE() << "mount tmpfs on " << path << ": " << strerror(errno);
}

}  // namespace testsupport
