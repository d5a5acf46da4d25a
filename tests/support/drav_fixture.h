// Pieces of a simulated appliance that the disk, storage and analysis tests
// share: the key reader program, kernel directories a test fills itself and
// questions about the sandbox's mount table.
#pragma once

#include <string>

namespace testsupport {

// "/bin/get_key_value FILE KEY": prints the key's value without its quotes.
void InstallGetKeyValue();
// A tmpfs over a kernel directory (e.g. "/sys/class"), so that the test can
// write the attributes it needs there.
void CoverWithTmpfs(const std::string &dir);
// "/sbin/mdadm" (support/mdadm/mdadm_standin.cpp): logs its call
// (support/appliance.h's call log); a call whose arguments, joined by blanks,
// begin with a prefix of kMdadmFailures exits with that line's status. It
// keeps the arrays it makes, their members and every device's superblock in
// kMdadmState and shows its arrays to the library through the md fixture
// (support/md_fixture.h) once the test has covered "/sys/block"
// (CoverSysBlock). "-E DEV" of a device it does not know prints the file
// kMdadmExamineDir/<name of DEV> when there is one (nothing else: no
// superblock), "--zero-superblock DEV" removes it; calls on an array it does
// not hold succeed and change nothing.
inline constexpr const char *kMdadmExamineDir = "/tmp/mdadm-E";
inline constexpr const char *kMdadmFailures = "/tmp/mdadm-fail";
inline constexpr const char *kMdadmState = "/tmp/mdadm-state";
// The data offset (sectors) of the 1.x arrays it makes without --data-offset.
inline constexpr const char *kMdadmDataOffset = "/tmp/mdadm-data-offset";
void InstallMdadm();
// Calls beginning with prefix ("/dev/md2 -a") exit with status.
void MdadmFail(const std::string &prefix, int status);
// What "mdadm -E" prints for the device.
void MdadmExamine(const std::string &device, const std::string &text);
// A disk's sysfs entry under a tmpfs over "/sys/block": "<name>/device" a
// real link to its SCSI device directory "hw/<name>/t/<name>" (model, state),
// whose "../.." is the host with "scsi_host/host0/proc_name" (when pProcName
// is given); and the node "/dev/<name>" as a regular file.
void SysDisk(const std::string &name, const std::string &model, const std::string &state,
             const std::string *pProcName);
// The disk behind a SAS controller speaking the protocol ("ssp", "sata"),
// under a tmpfs over "/sys/class".
void SasEndDevice(const std::string &name, int n, const std::string &protocol);
// Whether the sandbox's mount table holds the mount point.
bool IsMounted(const std::string &mountPoint);
// Mounts a tmpfs of sizeMiB at path (made when missing) with source as its
// device field and the given options ("ro" or "").
void MountTmpfs(const std::string &source, const std::string &path, unsigned sizeMiB,
                bool readOnly = false);

}  // namespace testsupport
