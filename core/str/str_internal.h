// Helpers shared by the string operations.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "core/qlibc.h"

namespace qlibc::str {

// The first block of a formatted string.
constexpr int kFormatFirstBlock = 256;

// Formats into the heap block (*pszBuf, *pcbBuf), reallocating it to the length
// the text needs until it fits. On failure the block is freed, *pszBuf is NULL
// and the code is recorded (0x3100 formatting, 0x0200 memory). The length, or -1.
int FormatInto(char **pszBuf, int *pcbBuf, const char *szFormat, va_list ap);

// Pushes the fields of sz split at any byte of szDelim; empty fields only when
// fKeepEmpty. The number of fields pushed, or -1.
int Split(const char *sz, const char *szDelim, QLIBSZLIST **ppList, bool fKeepEmpty);

}  // namespace qlibc::str
