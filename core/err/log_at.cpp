#include <cerrno>
#include <string>

#include "core/cxx/log.h"

namespace qlibc {

void LogAt(const std::source_location &where, int priority, const char *fmt, ...) {
    const int err = errno;
    // The place joins the caller's format, so that one formatting gives the line;
    // a '%' in a file name is doubled to stay text.
    std::string format;
    for (const char *p = FileName(where); *p != '\0'; ++p) {
        format += *p;
        if (*p == '%') format += '%';
    }
    format += ':' + std::to_string(Line(where)) + ' ' + fmt;
    va_list ap;
    va_start(ap, fmt);
    errno = err;
    LogV(priority, format.c_str(), ap);
    va_end(ap);
}

}  // namespace qlibc
