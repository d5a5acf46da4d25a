#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/owners.h"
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
    // A file queue lies in its share's side-file folder, which every account
    // may write: it is reached through the walk and read only as a regular
    // file, so a link there is not read through and a pipe cannot hold the call.
    qlibc::Fd fd(qlibc::dirs::OpenFile(szFile, O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (!fd.Ok() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const qlibc::FilePtr fp(fdopen(fd.Get(), "r"));
    if (fp == nullptr) return false;
    (void)fd.Release();  // the stream's now
    qlibc::file::LineReader reader(fp.get());
    for (std::string_view line; reader.Next(&line);) {
        line = qlibc::TrimEnd(line, "\r\n");
        if (line.size() >= tail.size() &&
            strncasecmp(line.data() + line.size() - tail.size(), tail.c_str(), tail.size()) == 0)
            return true;
    }
    return false;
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
