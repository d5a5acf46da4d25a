// What the FTP and SFTP modules share.
#pragma once

namespace drav::ftp {

inline constexpr const char kInfo[] = "/etc/dravinfo.conf";
inline constexpr const char kFtpScript[] = "/usr/drav/etc/rc.d/S99ftpd.sh";
inline constexpr const char kSftpScript[] = "/usr/drav/etc/rc.d/S99sftpd.sh";
inline constexpr const char kChrootConf[] = "/usr/drav/etc/ftpchroot.conf";

// 1 when the key of the system information file is "yes" in any case, 0 when
// it is anything else or absent, -1 when the file cannot be read.
int InfoKeyIsYes(const char *szKey);

}  // namespace drav::ftp
