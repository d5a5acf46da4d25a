/*
 * Runs the real testparm on a configuration file for one parameter of one section and turns the
 * first line it prints into a list or a string. TestparmList() and TestparmValue() share
 * Printed(), which reports a failed run through ok and why. TestparmMissing() tells beforehand
 * whether the program can be run.
 */
#include "support/testparm.h"

#include <unistd.h>

#include "support/child.h"

namespace testsupport {

std::string TestparmMissing() {
    if (access(kTestparm, X_OK) != 0)
        return std::string(kTestparm) + " is not installed (Debian package samba-common-bin)";
    return "";
}

namespace {

// The line a "b c" d gives the entries a, b c and d. Only a quote at the start of an entry groups
// words; one further inside stays part of the entry. An unclosed quote takes the rest of the line.
std::vector<std::string> PrintedEntries(const std::string &line) {
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        size_t end;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            if (end == std::string::npos) end = line.size();
            entries.push_back(line.substr(at + 1, end - at - 1));
            ++end;
        } else {
            end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            entries.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return entries;
}

// The line testparm prints for one parameter of one section; false with why.
bool Printed(const std::string &conf, const std::string &section, const std::string &parameter,
             std::string *pLine, std::string *pWhy) {
    ChildResult r = RunChild({kTestparm, "-s", "--suppress-prompt", "--section-name=" + section,
                              "--parameter-name=" + parameter, conf});
    if (r.status != 0) {
        *pWhy = "testparm exited with " + std::to_string(r.status) + ": " + r.err;
        return false;
    }
    *pLine = r.out.substr(0, r.out.find('\n'));
    return true;
}

}  // namespace

SambaList TestparmList(const std::string &conf, const std::string &section,
                       const std::string &parameter) {
    SambaList list;
    list.ok = Printed(conf, section, parameter, &list.printed, &list.why);
    if (list.ok) list.entries = PrintedEntries(list.printed);
    return list;
}

SambaValue TestparmValue(const std::string &conf, const std::string &section,
                         const std::string &parameter) {
    SambaValue v;
    std::string printed;
    v.ok = Printed(conf, section, parameter, &printed, &v.why);
    // testparm prints the value as written; Samba's string parameters drop
    // every double quote at its ends, but keep them all when one would
    // remain inside.
    const size_t b = printed.find_first_not_of('"');
    // Reached with an empty line after a failed run, and with a value of nothing but quotes; the
    // value stays empty in both cases, and ok tells them apart.
    if (b == std::string::npos) return v;
    const std::string inner = printed.substr(b, printed.find_last_not_of('"') + 1 - b);
    // "a b" in quotes becomes a b, but "a" "b" would leave a" "b, which still holds quotes, so the
    // printed line is returned unchanged.
    v.value =
        inner.size() != printed.size() && inner.find('"') != std::string::npos ? printed : inner;
    return v;
}

}  // namespace testsupport
