// What the Windows-domain modules share: the files and tools they use and the
// small helpers around running those tools.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/log.h"
#include "drav_service.h"

namespace drav::win {

inline constexpr const char kSmbConf[] = "/usr/drav/etc/smb.conf";
inline constexpr const char kSmbInfoConf[] = "/usr/drav/etc/smbinfo.conf";
inline constexpr const char kSmbAds[] = "/usr/drav/etc/smb.ads";
inline constexpr const char kInfoConf[] = "/etc/dravinfo.conf";
inline constexpr const char kDomainInfo[] = "/usr/drav/etc/private/domain_info";
inline constexpr const char kTrustDomainInfo[] = "/usr/drav/etc/private/trust_domain_info";
inline constexpr const char kDomainList[] = "/usr/drav/etc/private/domain_list";
inline constexpr const char kLastJoinInfo[] = "/usr/drav/etc/private/last_join_info";
inline constexpr const char kWorkgroupFile[] = "/usr/drav/etc/private/workgroup";
inline constexpr const char kKdcIpFile[] = "/usr/drav/etc/private/kdc_ip";
inline constexpr const char kPdcIpFile[] = "/usr/drav/etc/private/pdc_ip";
inline constexpr const char kKrb5Conf[] = "/etc/krb5.conf";
inline constexpr const char kStateFile[] = "/var/log/winlock.state";
inline constexpr const char kUserPidFile[] = "/tmp/domain_user.pid";
inline constexpr const char kGroupPidFile[] = "/tmp/domain_group.pid";

inline constexpr const char kWbinfo[] = "/usr/drav/bin/wbinfo";
inline constexpr const char kNet[] = "/usr/drav/bin/net";
inline constexpr const char kNmblookup[] = "/usr/drav/bin/nmblookup";
inline constexpr const char kKinit[] = "/usr/drav/sbin/kinit";
inline constexpr const char kSyncDcTime[] = "/usr/drav/bin/dravsyncdctime";

// The model capability that gates every trusted-domain operation.
bool TrustDomainSupported();

// Runs a tool from its argument vector (no shell, standard error discarded)
// and reads its standard output: false when it could not be started.
bool ToolOutput(const std::vector<std::string> &args, std::string *pOut, int *pStatus = nullptr);
// The same with the standard output into a file: the exit status, -1.
int ToolToFile(const std::vector<std::string> &args, const char *szOut, bool append = false);
// The same with secret written on its standard input (never in argv or the
// environment) and its standard output and error appended to szOut, or to the
// null device when szOut is nullptr; the exit status, -1 when not started.
int ToolFeeding(const std::vector<std::string> &args, const std::string &secret, const char *szOut);

// The first line of a text with its line end, at most cbMax - 1 bytes as
// fgets reads it; false when there is none.
bool FirstLine(std::string_view text, size_t cbMax, std::string *pLine);

// The list builder that a pid file names: the file root's own (an account's
// entry at the name names none), the process a living one of root's that
// leads its own group under the builder's name (BecomeBuilder). Its pid, or 0.
pid_t RunningBuilder(const char *szPidFile);
// Whether a list builder of that pid file runs.
bool BuilderRunning(const char *szPidFile);
// Makes the calling process the builder of the pid file: its own process
// group, the builder's name, its pid written into the file.
void BecomeBuilder(const char *szPidFile);

}  // namespace drav::win
