// Helpers shared by the partition modules: the table of system layouts and
// the partitioning tool's command lines.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "drav_disk.h"

namespace drav::partition {

inline constexpr int kLayoutRows = 11;
extern const PARTITION_LAYOUT kLayoutTable[kLayoutRows];

// The sectors kept before the logical data partitions of a layout version.
uint64_t ReservedSectors(int version);

// One command line of the partitioning tool (or mdadm): its words, of which
// an empty one stands for an empty "%s" of the line and is no argument, and
// the redirection the line shows. The program runs without a shell; the line
// is what the log shows.
struct Command {
    std::vector<std::string> words;
    std::string redirect;  // e.g. "> /dev/null 2>&1"
    std::string Line() const;
};

// A disk given to the tool: a path below "/dev" (qlibc::names::IsDevPath), so
// that no caller's name reaches the tool as one of its options.
inline bool IsDisk(const char *szDisk,
                   std::source_location where = std::source_location::current()) {
    return szDisk != nullptr && qlibc::names::IsDevPath(szDisk, where);
}

// Where the tool's output goes.
enum class Output { kNull, kReplace, kAppend };

// Runs the command with its output to the null device, to a new file renamed
// over szFile when it is done (kReplace), or appended to szFile (kAppend): the
// exit status, -1 when the tool could not run or was ended by a signal.
int Run(const Command &cmd, Output out = Output::kNull, const char *szFile = nullptr);

// "%x" and "%llu" of a number, for the words of a command.
std::string Hex(int value);
inline std::string Num(uint64_t value) {
    return std::to_string(value);
}

// The command of the partitioning tool "/sbin/sfdisk" with these words.
Command Sfdisk(std::vector<std::string> words, std::string redirect);

// The name of a disk behind its last '/', for the output files.
std::string DeviceName(const char *szDisk);

}  // namespace drav::partition
