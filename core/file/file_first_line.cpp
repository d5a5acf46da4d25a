/*
 * Reads the first line of a file, or the number it begins with, under a bound on the bytes read.
 * FirstNumber goes through FirstLine, which opens the path and leaves the reading to FirstLineOf.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"

namespace qlibc {

FirstLineIs FirstLine(const char *szPath, std::string *pLine, size_t max) {
    pLine->clear();
    Fd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd.Ok()) return FirstLineIs::kNoFile;
    return FirstLineOf(fd.Get(), pLine, max);
}

FirstLineIs FirstLineOf(int fd, std::string *pLine, size_t max) {
    pLine->clear();
    // Read in pieces until the line ends, the bound is reached or the file ends:
    // a sysfs attribute gives its whole text to the first read.
    std::string buf(max, '\0');
    size_t got = 0;
    const char *end = nullptr;
    while (got < max && end == nullptr) {
        ssize_t n = read(fd, buf.data() + got, max - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FirstLineIs::kNone;
        if (n == 0) break;
        // Only the new piece is searched, as the earlier ones held no newline.
        end = static_cast<const char *>(memchr(buf.data() + got, '\n', static_cast<size_t>(n)));
        got += static_cast<size_t>(n);
    }
    if (got == 0) {
        // An empty file and a failed read both give kNone; errno 0 marks the empty one.
        errno = 0;
        return FirstLineIs::kNone;
    }
    size_t len = end != nullptr ? static_cast<size_t>(end - buf.data()) : got;
    // "ab\r\n" has len 3 and is cut to 2; a line stopped by max keeps its '\r'.
    if (end != nullptr && len > 0 && buf[len - 1] == '\r') --len;
    pLine->assign(buf.data(), len);
    return FirstLineIs::kRead;
}

bool FirstNumber(const char *szPath, long long *pValue, int base) {
    std::string line;
    if (FirstLine(szPath, &line, 64) != FirstLineIs::kRead) return false;
    char *end = nullptr;
    errno = 0;
    const long long v = strtoll(line.c_str(), &end, base);
    // Text after the digits is accepted: "12 kB" gives 12 in base 10.
    if (end == line.c_str() || errno != 0) {
        errno = 0;
        return false;
    }
    *pValue = v;
    return true;
}

}  // namespace qlibc
