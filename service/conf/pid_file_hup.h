// A daemon signalled through its pid file, read without a shell: SIGHUP to
// read its configuration again, or a signal of its own.
#pragma once

namespace drav::conf {

// 0 when the signal was sent; 1 when there is no regular file at the path;
// -1 when the file does not hold a decimal pid above 1 or the signal fails.
int HupPidFile(const char *szPath);
// The same with another signal.
int SignalPidFile(const char *szPath, int sig);

}  // namespace drav::conf
