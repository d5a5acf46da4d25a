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

}  // namespace

SambaList TestparmList(const std::string &conf, const std::string &section,
                       const std::string &parameter) {
    ChildResult r = RunChild({kTestparm, "-s", "--suppress-prompt", "--section-name=" + section,
                              "--parameter-name=" + parameter, conf});
    SambaList list;
    list.ok = r.status == 0;
    if (!list.ok) {
        list.why = "testparm exited with " + std::to_string(r.status) + ": " + r.err;
        return list;
    }
    list.printed = r.out.substr(0, r.out.find('\n'));
    list.entries = PrintedEntries(list.printed);
    return list;
}

}  // namespace testsupport
