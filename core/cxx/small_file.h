// The first line or number of a small file that the kernel or another program
// keeps (a sysfs attribute, a state or progress file), read through one
// descriptor up to a bound, so that no caller opens a stream for one line.
#pragma once

#include <cstddef>
#include <string>

#pragma GCC visibility push(default)

namespace qlibc {

// What FirstLine found.
enum class FirstLineIs {
    kRead,    // a line, in *pLine (empty where the file begins with its line end)
    kNone,    // the file is empty (errno 0) or reading it failed (errno); *pLine empty
    kNoFile,  // the file cannot be opened (errno); *pLine empty
};

// The first line of the file without its "\n" or "\r\n", at most max bytes of it:
// a longer line is cut there, as fgets into a buffer of max + 1 bytes cuts it.
FirstLineIs FirstLine(const char *szPath, std::string *pLine, size_t max = 4096);
// The same from a file already open as fd (never kNoFile), read from where fd stands.
FirstLineIs FirstLineOf(int fd, std::string *pLine, size_t max = 4096);

// The number at the start of the file's first line as strtoll reads it in base
// (blanks before it skipped, a sign taken): true with *pValue. False, *pValue
// untouched, with errno of the failed open or read, or with errno 0 when the
// first line does not begin with a number (an empty file too) or holds one
// beyond long long.
bool FirstNumber(const char *szPath, long long *pValue, int base = 10);

}  // namespace qlibc

#pragma GCC visibility pop
