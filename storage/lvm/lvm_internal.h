// Helpers shared by the LVM modules: the LVM tools run without a shell, with
// every name as an argument of its own.
#pragma once

#include <string>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "drav_disk.h"
#include "drav_storage.h"

namespace drav::lvm {

using Args = std::vector<std::string>;

// Every caller's name follows it: "--version" as a group name stays a name.
inline constexpr const char *kEnd = qlibc::names::kEndOfOptions;

// The command as a shell line would read, for the log only: the words joined
// by blanks, then szSuffix (a redirection such as " > /dev/null 2>&1").
std::string CommandText(const Args &args, const char *szSuffix);

// Runs args[0] (an absolute path, or a bare name looked up in PATH) with its
// standard output and error written to szOut (created or emptied), or on the
// null device without szOut. 0 when it exited with 0; otherwise -1 (not
// started, killed, or another exit status), with the exit status in *pStatus
// when given (-1 when there is none). keepFds as ChildPlan.keepFds: the
// descriptors a word names through qlibc::proc::FdPath; szWrites as
// ChildPlan.pathWriter, the path writer it is.
int Run(const Args &args, const char *szOut = nullptr, int *pStatus = nullptr,
        const std::vector<int> &keepFds = {}, const char *szWrites = nullptr);

// Runs the program and collects the lines of its standard output (newlines
// cut); its standard error goes to the null device. False when it cannot be
// started.
bool ReadLines(const Args &args, std::vector<std::string> *pLines);

// A volume-group path that names one entry of "/dev" (as "/dev/vg1" does):
// no further '/', no "..". Anything else could make a removal reach outside
// the group's own directory.
bool IsGroupDir(const char *szPath);

// Removes the entry at a path of a group's directory of "/dev" and, for a
// directory, everything below it, as rm -rf does, with no link on the way
// followed (a link there removed as itself). True when nothing is left there.
bool RemoveDevEntry(const std::string &path);

// A logical-volume name that stays inside its group: not empty, no '/', no "..".
bool IsVolumeName(const char *szName);

// ReadLines for a reader: a program that cannot be started logs
// "Failed to do '<command><szSuffix>'".
bool ReadToolLines(const Args &args, const char *szSuffix, std::vector<std::string> *pLines,
                   std::source_location where = std::source_location::current());

// Copies text into a fixed field of cbField bytes, cut to fit.

}  // namespace drav::lvm
