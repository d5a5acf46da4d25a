// What the child runner shares between its modules.
#pragma once

#include <string_view>

namespace qlibc::proc {

// The path-writing program that starting szPath with argv runs: the program
// itself, or the one a wrapper (env, nice, timeout, xargs, busybox, ...) runs
// in its words, by its last component ("rm", "mount", "sh" for a shell given
// a line). Empty when none of them writes paths.
std::string_view PathWriterOf(const char *szPath, char *const argv[]);

// The C API's plans name this as their path writer: a C caller names its
// program itself, and the C API starts whatever it is given (its contract);
// the families' code reaches the C API only where scripts/symbol-check allows.
extern const char kCallersProgram[];

}  // namespace qlibc::proc
