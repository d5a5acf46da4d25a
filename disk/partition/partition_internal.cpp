/*
 * Holds the table of known system layouts and runs the partitioning tools for the other partition
 * modules. Callers build a Command, mostly through Sfdisk, and pass it to Run, which starts the
 * program without a shell; Line gives the same command as text for logs. The order of the table's
 * rows matters, because PartitionLayoutIndexGet hands out row positions.
 */
#include "disk/partition/partition_internal.h"

#include <cstdio>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/paths.h"

namespace drav::partition {

// Sizes and starts in 512-byte sectors; partition 3 takes the rest of the disk.
const PARTITION_LAYOUT kLayoutTable[kLayoutRows] = {
    {1,
     0,
     273042,
     787185,
     273042,
     {{63, 273042, 0x83}, {273105, 787185, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {2,
     0,
     4980087,
     1044225,
     257040,
     {{63, 4980087, 0x83}, {4980150, 1044225, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {3,
     0,
     530082,
     787185,
     16002,
     {{63, 530082, 0x83}, {530145, 787185, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {5,
     0,
     722862,
     594405,
     16002,
     {{63, 722862, 0x83}, {722925, 594405, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {6,
     0,
     4980087,
     4192965,
     257040,
     {{63, 4980087, 0x83}, {4980150, 4192965, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {7,
     0,
     4980480,
     4194304,
     262144,
     {{256, 4980480, 0x83}, {4980736, 4194304, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     0},
    {1,
     1,
     1574307,
     787185,
     273105,
     {{63, 1574307, 0xFD}, {1574370, 787185, 0xFD}, {UINT64_MAX, UINT64_MAX, 0xFD}},
     0},
    {2,
     1,
     4980087,
     1044225,
     257040,
     {{63, 4980087, 0xFD}, {4980150, 1044225, 0xFD}, {UINT64_MAX, UINT64_MAX, 0xFD}},
     0},
    {6,
     1,
     4980087,
     4192965,
     257040,
     {{63, 4980087, 0xFD}, {4980150, 4192965, 0xFD}, {UINT64_MAX, UINT64_MAX, 0xFD}},
     0},
    {7,
     1,
     4980480,
     4194304,
     262144,
     {{256, 4980480, 0xFD}, {4980736, 4194304, 0xFD}, {UINT64_MAX, UINT64_MAX, 0xFD}},
     0},
    {7,
     0,
     2097152,
     3145728,
     262144,
     {{256, 2097152, 0x83}, {2097408, 3145728, 0x82}, {UINT64_MAX, UINT64_MAX, 0x83}},
     1},
};

// Each value is the start of partition 1 plus the three sector counts in the raid row of that
// version. For version 2 that is 63 + 4980087 + 1044225 + 257040 = 6281415. Versions 3 and 5,
// which have no raid row, share the default with version 7, so a new version needs its own case
// unless that sum fits.
uint64_t ReservedSectors(int version) {
    switch (version) {
        case 1:
            return 2634660;
        case 2:
            return 6281415;
        case 6:
            return 9430155;
        default:
            return 9437184;
    }
}

// An empty word still adds its blank here, although Run drops it, so the logged line can show two
// blanks in a row.
std::string Command::Line() const {
    std::string line;
    for (const auto &w : words) line += w + " ";
    return line + redirect;
}

// No "0x" is put in front: 0x83 gives "83". A negative value is printed as its unsigned form, at
// most eight digits where int has 32 bits, which fits the buffer.
std::string Hex(int value) {
    char text[16];
    snprintf(text, sizeof(text), "%x", static_cast<unsigned>(value));
    return text;
}

// The program path goes in front, so callers pass only what follows it.
Command Sfdisk(std::vector<std::string> words, std::string redirect) {
    words.insert(words.begin(), "/sbin/sfdisk");
    return Command{std::move(words), std::move(redirect)};
}

// "/dev/sda" gives "sda", which holds no slash and can therefore be part of a file name.
std::string DeviceName(const char *szDisk) {
    return std::string(qlibc::CutLast(szDisk).name);
}

int Run(const Command &cmd, Output out, const char *szFile) {
    // An empty word is an option left out, not an empty argument.
    qlibc::proc::Args args;
    for (const auto &w : cmd.words)
        if (!w.empty()) args.push_back(w);
    qlibc::proc::ChildPlan plan;
    // Standard error joins standard output only when the output goes to a file. With kNull no file
    // is set and szFile is not used; the other two modes need it.
    plan.errToOut = out != Output::kNull;
    // A replacement renamed over the name: whatever was planted at the name is
    // replaced, never written through; the log is never written through a link.
    if (out == Output::kReplace)
        plan.outTo = {qlibc::proc::OutFile::How::kReplace, szFile};
    else if (out == Output::kAppend)
        plan.outTo = {qlibc::proc::OutFile::How::kAppend, szFile, 0644, true};
    int status = 0;
    bool ran = qlibc::proc::Run(args, plan, &status);
    // A tool ended by a signal has failed.
    return ran ? qlibc::proc::ExitStatus(status) : -1;
}

}  // namespace drav::partition
