#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "share/index/index_internal.h"

namespace drav::index {

bool PathsFitALine(const char *szPath, const char *szSecondPath, std::source_location where) {
    for (const char *p : {szPath, szSecondPath})
        if (p != nullptr && strpbrk(p, "\r\n") != nullptr) {
            qlibc::ErrAt(QLIBC_E_PARAM, where);
            return false;
        }
    return true;
}

bool QueuedAlready(const char *szFile, const std::string &tail) {
    bool found = false;
    (void)qlibc::file::ReadLines(szFile, [&](std::string_view line) {
        line = qlibc::TrimEnd(line, "\r\n");
        if (line.size() >= tail.size() &&
            strncasecmp(line.data() + line.size() - tail.size(), tail.c_str(), tail.size()) == 0) {
            found = true;
            return qlibc::file::Visit::kStop;
        }
        return qlibc::file::Visit::kNext;
    });
    return found;
}

std::string Joined(const char *szPath) {
    if (szPath[0] == '/') return szPath;
    std::string_view rel(szPath);
    if (rel.size() > 2 && rel.starts_with("./")) rel.remove_prefix(2);
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return std::string(rel);
    return std::string(cwd) + "/" + std::string(rel);
}

}  // namespace drav::index
