// A daemon asked to read its configuration again: SIGHUP to the pid that its
// pid file names, read without a shell.
#pragma once

namespace drav::conf {

// 0 when the signal was sent; 1 when there is no regular file at the path;
// -1 when the file does not hold a decimal pid above 1 or the signal fails.
int HupPidFile(const char *szPath);

}  // namespace drav::conf
