/*
 * Starts the LVM tools as child processes and checks the names that go into their arguments. Run
 * and ReadLines both resolve args[0] through ProgramPath first, so args must never be empty. Run
 * judges a tool by its exit status, while ReadLines and ReadToolLines only report whether it could
 * be started. The path checks expect non-null strings.
 */
#include "storage/lvm/lvm_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/cxx/text.h"

namespace drav::lvm {

namespace {

// A bare program name is looked up in PATH, as the shell would.
std::string ProgramPath(const std::string &name) {
    if (name.find('/') != std::string::npos) return name;
    const char *path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/bin:/usr/bin:/sbin:/usr/sbin";
    size_t start = 0;
    // The "<=" lets a trailing empty entry count: for "/bin:" the second round starts at 5, the
    // string's size, and tries the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start);
        // An empty PATH entry means the current directory, so "/bin::/sbin" also tries "./name".
        candidate = (candidate.empty() ? "." : candidate) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

}  // namespace

std::string CommandText(const Args &args, const char *szSuffix) {
    return qlibc::proc::ArgsText(args) + szSuffix;
}

int Run(const Args &args, const char *szOut, int *pStatus, const std::vector<int> &keepFds,
        const char *szWrites) {
    // Set before anything can fail, so a tool that never starts leaves -1 here.
    if (pStatus != nullptr) *pStatus = -1;
    std::string program = ProgramPath(args[0]);
    qlibc::proc::ChildPlan plan;
    plan.keepFds = keepFds;
    plan.pathWriter = szWrites;
    if (szOut != nullptr) {
        plan.outTo = {qlibc::proc::OutFile::How::kTruncate, szOut};
        plan.errToOut = true;
    }
    int status = 0;
    if (!qlibc::proc::Run(program.c_str(), args, plan, &status)) return -1;
    int exitStatus = qlibc::proc::ExitStatus(status);
    if (pStatus != nullptr) *pStatus = exitStatus;
    // A tool that exits with 5 gives -1 here and 5 in *pStatus.
    return exitStatus == 0 ? 0 : -1;
}

bool ReadLines(const Args &args, std::vector<std::string> *pLines) {
    std::string program = ProgramPath(args[0]);
    std::string out;
    int status;
    if (!qlibc::proc::CaptureOutput(program.c_str(), args, &out, &status)) return false;
    // Lines are appended to what *pLines already holds. The exit status is not looked at, so a
    // tool that ran and failed still gives true, perhaps with no lines.
    for (std::string_view line : qlibc::Lines(out)) pLines->emplace_back(line);
    return true;
}

bool ReadToolLines(const Args &args, const char *szSuffix, std::vector<std::string> *pLines,
                   std::source_location where) {
    if (ReadLines(args, pLines)) return true;
    ::qlibc::LogAt(where, LOG_ERR, "Failed to do '%s'", CommandText(args, szSuffix).c_str());
    return false;
}

bool IsGroupDir(const char *szPath) {
    if (!std::string_view(szPath).starts_with("/dev/")) return false;
    // Skips the five characters of "/dev/": "/dev/vg1" is checked as "vg1".
    return qlibc::names::IsComponent(szPath + 5);
}

bool RemoveDevEntry(const std::string &path) {
    qlibc::dirs::Place place;
    return qlibc::dirs::PlaceOf(path, &place) &&
           qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str());
}

bool IsVolumeName(const char *szName) {
    // "." would name the group itself: lvremove takes that as every volume of it.
    return qlibc::names::IsComponent(szName) && strstr(szName, "..") == nullptr;
}

}  // namespace drav::lvm
