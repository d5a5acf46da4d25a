// Questions about files that change nothing: whether a path leads anywhere,
// and the mask the process makes new files under.
#pragma once

#include <sys/types.h>

#pragma GCC visibility push(default)

namespace qlibc {

// Whether something is at the path, a link followed (a link that leads
// nowhere is no file), as access(F_OK) answers for root; false with stat's
// errno (ENOENT for a missing one).
bool Exists(const char *szPath);

// The process's file mode creation mask, read as the kernel shows it ("Umask:"
// of /proc/self/status), so that a file another thread makes meanwhile never
// meets a mask changed to be read; only where that line is missing (kernels
// before 4.7) is it set and put back at once.
mode_t Umask();

}  // namespace qlibc

#pragma GCC visibility pop
