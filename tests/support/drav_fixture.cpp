/*
 * Fills a sandbox with the programs, sysfs entries, device files and mounts that disk code looks
 * for. The sysfs helpers write plain files, so the test first covers the kernel directory with
 * CoverWithTmpfs or its like.
 */
#include "support/drav_fixture.h"

#include <gtest/gtest.h>
#include <mntent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/appliance.h"
#include "support/files.h"

namespace testsupport {

void InstallGetKeyValue() {
    // The first line that begins with KEY= wins, and one quote is cut from each end: name="a b"
    // prints a b. A key that is not found prints nothing and still exits 0; an unreadable file
    // exits 1.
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
    WriteFile("/sbin/mdadm", ReadFile(MDADM_STANDIN), 0755);
}

void MdadmFail(const std::string &prefix, int status) {
    std::string lines = access(kMdadmFailures, F_OK) == 0 ? ReadFile(kMdadmFailures) : "";
    // The file is rewritten with the new line last, so earlier prefixes stay listed.
    // MdadmFail("/dev/md2 -a", 1) adds "1", a tab and "/dev/md2 -a".
    WriteFile(kMdadmFailures, lines + std::to_string(status) + "\t" + prefix + "\n");
}

void MdadmExamine(const std::string &device, const std::string &text) {
    MakeDirs(kMdadmExamineDir);
    // "/dev/sda3" gives the file name "sda3". Without a slash, npos + 1 wraps to 0 and the whole
    // name is kept.
    WriteFile(std::string(kMdadmExamineDir) + "/" + device.substr(device.rfind('/') + 1), text);
}

void SysDisk(const std::string &name, const std::string &model, const std::string &state,
             const std::string *pProcName) {
    std::string host = "/sys/block/hw/" + name;
    std::string dev = host + "/t/" + name;
    MakeDirs(dev);
    MakeDirs("/sys/block/" + name);
    // The target is relative to the link's own folder: for sda, "../hw/sda/t/sda" read from
    // /sys/block/sda gives /sys/block/hw/sda/t/sda, and two levels up from there is the host
    // directory.
    EXPECT_EQ(symlink(("../hw/" + name + "/t/" + name).c_str(),
                      ("/sys/block/" + name + "/device").c_str()),
              0);
    // An empty model or state leaves the attribute file absent, not empty.
    if (!model.empty()) WriteFile(dev + "/model", model);
    if (!state.empty()) WriteFile(dev + "/state", state);
    if (pProcName != nullptr) WriteFile(host + "/scsi_host/host0/proc_name", *pProcName);
    WriteFile("/dev/" + name, "");
}

void SasEndDevice(const std::string &name, int n, const std::string &protocol) {
    std::string end = "/sys/class/sas_device/end_device-0:" + std::to_string(n);
    MakeDirs(end + "/device/target0:0:" + std::to_string(n) + "/0:0:0:0/block:" + name);
    WriteFile(end + "/target_port_protocols", protocol + "\n");
}

void CoverWithTmpfs(const std::string &dir) {
    MakeDirs(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0)
        ADD_FAILURE() << "mount tmpfs on " << dir << ": " << strerror(errno);
}

bool IsMounted(const std::string &mountPoint) {
    FILE *f = setmntent("/proc/mounts", "re");
    if (f == nullptr) return false;
    // getmntent decodes the octal escapes of the table, so a mount point with blanks compares as
    // plain text.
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
