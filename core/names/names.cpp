/*
 * Checks text as path components, DNS names, operands or device paths, and escapes text for glob
 * patterns. The checks on string views only answer yes or no, while those that take a source
 * location pass a failure to Refuse, which logs it and records QLIBC_E_PARAM at that place. The
 * device checks build on IsDevComponent, which itself builds on IsComponent.
 */
#include "core/cxx/names.h"

#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/paths.h"
#include "core/cxx/text.h"

namespace qlibc::names {
namespace {

// The result is false in every case, so that a caller can write a check, then || Refuse(...), as
// one return.
bool Refuse(const char *szWhat, std::string_view name, const std::source_location &where) {
    // The name may be long or hold control characters: the log keeps a short, visible part.
    LogAt(where, LOG_ERR, "%s refused: [%s]", szWhat, Visible(name, 64).c_str());
    ErrAt(QLIBC_E_PARAM, where);
    return false;
}

// Whether a split on every '/' would give an empty part: an empty path, or
// one with a '/' at an end or doubled.
bool HasEmptyPart(std::string_view path) {
    return path.empty() || path.front() == '/' || path.back() == '/' ||
           path.find("//") != std::string_view::npos;
}

// A device name: a component without a newline.
bool IsDevComponent(std::string_view name) {
    return IsComponent(name) && name.find('\n') == std::string_view::npos;
}

}  // namespace

bool IsComponent(std::string_view name) {
    // "." and ".." would lead to the folder itself or its parent instead of an entry in it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool PartsArePlain(std::string_view path, PartsAllowed allowed) {
    if (!allowed.empty && HasEmptyPart(path)) return false;
    // A ".." part fails whatever is allowed; "a/./b" passes only with allowed.dot.
    for (std::string_view part : Parts(path))
        if (!IsComponent(part) && !(part == "." && allowed.dot)) return false;
    return true;
}

bool IsDnsName(std::string_view name, DnsNameRules rules) {
    if (name.empty() || name.size() > rules.cbMax) return false;
    for (;;) {
        const size_t dot = name.find('.');
        // Without a further dot, npos makes this the whole rest, which is the last label.
        const std::string_view label = name.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            // Plain ASCII ranges keep the answer independent of the locale and refuse every byte
            // of a UTF-8 letter.
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || (c == '_' && rules.underscore);
            if (!ok) return false;
        }
        if (dot == std::string_view::npos) return true;
        // After "nas." the rest is empty, so the next round refuses the empty label: a trailing
        // dot fails.
        name.remove_prefix(dot + 1);
    }
}

bool IsOperand(const char *szName, std::source_location where) {
    if (szName == nullptr) return Refuse("name", "(null)", where);
    // A command could read a leading '-' as the start of an option.
    if (szName[0] == '\0' || szName[0] == '-') return Refuse("name", szName, where);
    return true;
}

bool IsDevName(const char *szName, std::source_location where) {
    if (szName == nullptr) return Refuse("device name", "(null)", where);
    return IsDevComponent(szName) || Refuse("device name", szName, where);
}

// Whether the text behind "/dev/" is one or more device names joined by '/'.
bool IsBelowDev(std::string_view path) {
    // The 5 is the length of "/dev/"; that prefix alone leaves an empty rest and fails.
    if (!path.starts_with("/dev/") || HasEmptyPart(path.substr(5))) return false;
    // Checking each part keeps ".." out, so the path cannot climb out of /dev by name.
    for (std::string_view part : Parts(path.substr(5)))
        if (!IsDevComponent(part)) return false;
    return true;
}

bool IsDevPath(const char *szPath, std::source_location where) {
    if (szPath == nullptr) return Refuse("device path", "(null)", where);
    return IsBelowDev(szPath) || Refuse("device path", szPath, where);
}

// "sda" becomes "/dev/sda" and "/dev/mapper/x" stays as it is, but "mapper/x" is refused because a
// bare name may hold no '/'. *pPath is written only on success.
bool DevPath(const char *szNameOrPath, std::string *pPath, std::source_location where) {
    if (szNameOrPath == nullptr) return Refuse("device path", "(null)", where);
    std::string_view rest = szNameOrPath;
    if (!rest.starts_with("/dev/")) {
        if (!IsDevComponent(rest)) return Refuse("device name", rest, where);
        *pPath = "/dev/" + std::string(rest);
        return true;
    }
    if (!IsBelowDev(rest)) return Refuse("device path", rest, where);
    *pPath = rest;
    return true;
}

std::string GlobEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // strchr also finds the terminating null of its set, so a null byte in the text needs the
        // second test to stay unescaped. "a*b" becomes "a\*b"; a ']' needs no escape once its '['
        // has one.
        if (strchr("*?[\\", c) != nullptr && c != '\0') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace qlibc::names
