// Helpers shared by the RAID modules.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_disk.h"
#include "drav_storage.h"
#include "storage/storage_errors.h"

namespace drav::raid {

// Every device operand of mdadm follows it: "--help" as a member stays a name.
inline constexpr const char *kEnd = qlibc::names::kEndOfOptions;

// Whether every one of the names is a device path below "/dev"
// (qlibc::names::IsDevPath): the first that is not logs its refusal, records
// 0x0D00 at the caller's place and gives false.
bool AreDevices(std::initializer_list<const char *> names,
                std::source_location where = std::source_location::current());
// AreDevices for every item of a list; szWord, when given, is a word the tool
// takes in a device's place (mdadm's "missing" for a slot left empty).
bool AreListDevices(const QLIBSZLIST *pList, const char *szWord = nullptr,
                    std::source_location where = std::source_location::current());

// The number N of "/dev/mdN"; another form logs "invalide path %s" at prio,
// records kErrBadPath and gives false.
bool CheckArrayPath(int prio, const char *szPath, int *pNumber,
                    std::source_location where = std::source_location::current());

// The level bit of a kernel md level, 0 for a level outside the table.
int LevelBitFromKernel(int kernelLevel);

// After a failed md request: ENODEV records kErrNoArray, anything else logs
// szWhat ("Failed to ioctl for ...") with errno and records kErrRequest.
void RequestFailed(const char *szWhat,
                   std::source_location where = std::source_location::current());

// Opens an array read-only; on failure logs "Failed to open %s, errno=%m" at
// the given priority and records 0x0900.
int OpenArray(int prio, const char *szPath,
              std::source_location where = std::source_location::current());

// The sorted names that match the pattern (none is no failure); false after
// "failed to glob '%s', errno=%m" and kErrRequest.
bool GlobSorted(const char *szPattern, std::vector<std::string> *pNames,
                std::source_location where = std::source_location::current());

}  // namespace drav::raid

namespace drav::raid {

// The command a RAID action logs, as the line it stands for, built in a
// buffer of cbBuf bytes: false when it would not fit, so that the action is
// refused rather than run with a cut line.
bool FitCommand(std::string *pText, size_t cbBuf, const char *szFormat, ...)
    __attribute__((format(printf, 3, 4)));

// Runs argv[0] with argv without a shell, standard output and error on the
// null device or into the file szLog (created or emptied; it may lie in a
// directory anyone may write, so a link there is refused). The exit status; -1
// when it could not be started, the file not opened, or the program was ended
// by a signal. The wait status in *pRaw when given (-1 when it did not start).
int RunArgv(const std::vector<std::string> &argv, int *pRaw = nullptr, const char *szLog = nullptr);

}  // namespace drav::raid

namespace drav::raid {

// The array a member change works on: false after "Failed to get RAID '%s'
// info. Can not add disk into it. " when it is not running or cannot be read.
bool ReadArrayToChange(const char *szPath, RaidInfoPtr *pInfo,
                       std::source_location where = std::source_location::current());

}  // namespace drav::raid
