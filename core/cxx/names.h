// Names that callers hand on to a program, a device path or a glob pattern.
// A name stays a name: never one of a program's options, never a way out of
// "/dev", never a pattern that matches what another name owns.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace qlibc::names {

// One component of a path: not empty, not "." or "..", no '/'. What may stand
// after a directory's "/" and name an entry of that directory alone.
bool IsComponent(std::string_view name);

// What a path check lets through besides components (IsComponent).
struct PartsAllowed {
    bool empty = false;  // an empty part: a leading, doubled or trailing '/'
    bool dot = false;    // a "." part
};
// Whether every '/'-separated part of the path is a component, or an empty or
// "." part where allowed; a ".." part never is. An empty path is one empty part.
// Records and logs nothing: the caller's check says what was refused.
bool PartsArePlain(std::string_view path, PartsAllowed allowed = {});

// A DNS name as resolvers and the servers that hand names on read it: labels
// of 1 to 63 bytes joined by '.', each of ASCII letters, digits and '-' (and
// '_' where underscore), none beginning or ending with '-', at most cbMax bytes
// in all. Without underscore and with cbMax 64 it is a host name (RFC 1123)
// that the kernel holds. Records and logs nothing: the caller says what was refused.
struct DnsNameRules {
    size_t cbMax = 253;
    bool underscore = false;
};
bool IsDnsName(std::string_view name, DnsNameRules rules = {});

// Ends a tool's options: what follows is an operand even when it begins with '-'.
inline constexpr char kEndOfOptions[] = "--";

// For a tool that takes no end-of-options marker: false, with 0x0D00 recorded at
// the caller's place, for a NULL or empty name or one that begins with '-'.
bool IsOperand(const char *szName, std::source_location where = std::source_location::current());

// A name that goes after "/dev/": false, with 0x0D00 recorded at the caller's
// place, for NULL, an empty name, one holding '/' or a newline, "." and "..".
bool IsDevName(const char *szName, std::source_location where = std::source_location::current());

// A path that begins with "/dev/" and whose every component after it is a
// device name as above ("/dev/md2", "/dev/mapper/vg1-lv"): what a tool takes
// as a device operand. False with 0x0D00 recorded at the caller's place for
// NULL, a bare name ("md0"), an option ("-rf") or a way out ("/dev/../etc/x").
bool IsDevPath(const char *szPath, std::source_location where = std::source_location::current());

// "/dev/<name>" for a bare name, or the path itself when it already begins with
// "/dev/" and every component after it is a device name as above (so that
// "/dev/mapper/vg1-lv" passes and "/dev/../etc/passwd" does not). False with
// 0x0D00 recorded at the caller's place otherwise.
bool DevPath(const char *szNameOrPath, std::string *pPath,
             std::source_location where = std::source_location::current());

// The text with the glob metacharacters ('*', '?', '[', '\\') escaped, so that a
// pattern built from it matches the text alone.
std::string GlobEscape(std::string_view text);

}  // namespace qlibc::names

#pragma GCC visibility pop
