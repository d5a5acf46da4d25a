// Helpers shared by the event plug-in operations.
#pragma once

#include <cstddef>

#include "core/cxx/log.h"

namespace qlibc::plugin {

// The time limit of a plug-in, for its version answer and for its run alike.
inline constexpr unsigned kTimeoutSec = 2;

// The runner child could not set up: the code the system gives it is that of a
// failed Unicode conversion (QLIBC_E_UNICODE), which says another meaning.
inline constexpr int kErrSetUp = 0x8000;

// Records the caller's error code again when the scope ends: always, or only
// when the call's own work changed it. The place is that of the declaration.
class CallerError {
  public:
    explicit CallerError(bool fAlways, std::source_location where = std::source_location::current())
        : code_(QLIBCErrGet()), where_(where), always_(fAlways) {}
    ~CallerError() {
        if (always_ || QLIBCErrGet() != code_) ErrAt(code_, where_);
    }
    CallerError(const CallerError &) = delete;
    CallerError &operator=(const CallerError &) = delete;

  private:
    int code_;
    std::source_location where_;
    bool always_;
};

// Whether a plug-in may run as root: a regular file (links followed) owned by
// root and writable by no one else. 0x0700 for anything but a regular file.
bool IsTrusted(const char *szPath);

// Runs the plug-in with "--sdk-mod-ver" and no shell, within the time limit,
// and gives the first line of its output (up to cbLine - 1 bytes). false with
// 0x0900 (cannot run), 0x0A00 (no answer) or 0x2E00 (out of time).
bool VersionAnswer(const char *szPath, char *szLine, size_t cbLine);

}  // namespace qlibc::plugin
