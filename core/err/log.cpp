/*
 * Formats printf-style messages and hands the finished text to one replaceable sink, syslog by
 * default. Log and InvalidArgument both go through LogV.
 */
#include <cstdio>
#include <string>

#include "core/cxx/log.h"

namespace qlibc {
namespace {

void SyslogSink(int priority, const char *text) {
    // The text is already formatted; "%s" keeps a '%' in it from being read as a format again.
    syslog(priority, "%s", text);
}

LogSink g_sink = SyslogSink;

}  // namespace

LogSink SetLogSink(LogSink sink) {
    LogSink old = g_sink;
    // Null restores syslog, so g_sink is never null.
    g_sink = sink != nullptr ? sink : SyslogSink;
    return old;
}

void LogV(int priority, const char *fmt, va_list ap) {
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its list; ap stays fresh for the second.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) return;
    // n leaves out the terminator: 511 fits, 512 takes the heap path.
    if (static_cast<size_t>(n) < sizeof(small)) {
        g_sink(priority, small);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    (void)vsnprintf(big.data(), big.size(), fmt, ap);
    big.resize(static_cast<size_t>(n));
    g_sink(priority, big.c_str());
}

void Log(int priority, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    LogV(priority, fmt, ap);
    va_end(ap);
}

void InvalidArgument(const char *file, int line, const char *check) {
    Log(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", file, line, check, 0);
    QLIBCErrSetEx(QLIBC_E_PARAM, file, line);
}

}  // namespace qlibc
