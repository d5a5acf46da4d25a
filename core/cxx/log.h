// Helpers shared by every module of the library and by the programs built on it.
#pragma once

#include <cstdarg>
#include <source_location>
#include <syslog.h>

#include "core/qlibc.h"

#pragma GCC visibility push(default)

namespace qlibc {

// The one sink through which every diagnostic of the library leaves the process.
// syslog(3) by default; tests install their own to read the exact texts.
using LogSink = void (*)(int priority, const char *text);
LogSink SetLogSink(LogSink sink);  // nullptr restores syslog; returns the previous sink
void Log(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void LogV(int priority, const char *fmt, va_list ap);

// Logs "<file>:<line> Invaild Argument (<check>)=[0]" and records 0x0D00.
void InvalidArgument(const char *file, int line, const char *check);

// A helper that records or logs on its caller's behalf takes a defaulted
// `std::source_location where = std::source_location::current()`; these give the
// caller's module file name (as __FILE_NAME__ spells it) and line.
constexpr const char *FileName(const std::source_location &where) {
    const char *name = where.file_name();
    for (const char *p = name; *p != '\0'; ++p)
        if (*p == '/') name = p + 1;
    return name;
}
constexpr int Line(const std::source_location &where) {
    return static_cast<int>(where.line());
}

// Logs "<file>:<line> " and the text at the caller's place (where), as QLIBC_LOG
// does at its own; errno is the caller's for a %m in fmt.
void LogAt(const std::source_location &where, int priority, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Records code at the caller's place.
inline void ErrAt(int code, const std::source_location &where) {
    QLIBCErrSetEx(code, FileName(where), Line(where));
}

// The error state as it stands, recorded again by Restore after later steps
// (clean-up, plug-ins, a lookup that may miss) changed it.
struct SavedErr {
    SavedErr() : code(QLIBCErrGet()), file(QLIBCErrGetFile()), line(QLIBCErrGetLine()) {}
    void Restore() const { QLIBCErrSetEx(code, file, line); }
    int code;
    const char *file;  // a module's name, as the error state keeps it
    int line;
};

}  // namespace qlibc

// Record a failure with the module's own file name and line.
#define QLIBC_ERR(code) QLIBCErrSetEx((code), __FILE_NAME__, __LINE__)

// A failure in one line: `return QLIBC_FAIL(code);` records the code at this place and
// gives -1; QLIBC_FAIL_AS gives the function's own failure value instead.
#define QLIBC_FAIL(code) (QLIBC_ERR(code), -1)
#define QLIBC_FAIL_AS(code, value) (QLIBC_ERR(code), (value))

// Log at the given priority as "<file>:<line> " and the text.
#define QLIBC_LOG(prio, fmt, ...) QLIBC_LOG_AT(prio, " " fmt __VA_OPT__(, ) __VA_ARGS__)
// The same place with the text right after it (fmt begins with its own
// separator, as in "%s:%d(%s) ...").
#define QLIBC_LOG_AT(prio, fmt, ...) \
    ::qlibc::Log((prio), "%s:%d" fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Log as "<operation>(<line>)" and the text, the form of messages that name the
// operation (or a module, given as __FILE_NAME__) instead of the file; fmt
// begins with its own separator (" ", ": ", or none).
#define QLIBC_LOG_OP(prio, op, fmt, ...) \
    ::qlibc::Log((prio), "%s(%d)" fmt, (op), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Log as "<operation>(<file>:<line>)" and the text.
#define QLIBC_LOG_OP_AT(prio, op, fmt, ...) \
    ::qlibc::Log((prio), "%s(%s:%d)" fmt, (op), __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Log as "<operation> (<line>)" and the text, the older form of the same with a
// blank before the line; fmt begins with its own separator.
#define QLIBC_LOG_OP_SP(prio, op, fmt, ...) \
    ::qlibc::Log((prio), "%s (%d)" fmt, (op), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Log as "<place>:<line> " and the text, where a program's fixed name (the
// updater's "updater", "updater_lib", "libconfigupdate") stands for the file.
#define QLIBC_LOG_IN(prio, place, fmt, ...) \
    ::qlibc::Log((prio), "%s:%d " fmt, (place), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// The same with "<operation>(<line>)" after the place; fmt begins with its own
// separator.
#define QLIBC_LOG_IN_OP(prio, place, op, fmt, ...)                    \
    ::qlibc::Log((prio), "%s:%d %s(%d)" fmt, (place), __LINE__, (op), \
                 __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// The error state as a message's end shows it, "[0x%04X %s:%d]": the format
// text and its arguments (code, file and line of the recorded failure).
#define QLIBC_ERR_STATE_FMT "[0x%04X %s:%d]"
#define QLIBC_ERR_STATE_ARGS QLIBCErrGet(), QLIBCErrGetFile(), QLIBCErrGetLine()

// The parameter check of every public function: true when cond holds; otherwise
// logs the check's text (as the C sources spell it, e.g. "((void *)0) != szPath"),
// records 0x0D00 and gives false.
#define QLIBC_CHECK_ARG(cond, text) \
    ((cond) ? true : (::qlibc::InvalidArgument(__FILE_NAME__, __LINE__, (text)), false))

#pragma GCC visibility pop
