#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

namespace {

constexpr const char kNtpConf[] = "/etc/ntp.conf";

// Whether the line holds the text as ntpd reads it: not in a comment, which runs from
// any '#' to the line's end (indented too), nor in a line the line writers take for
// one.
bool Holds(std::string_view line, const char *szText) {
    const std::string read(line.substr(0, line.find('#')));
    return QLIBCFileLineMatch(read.c_str(), szText, 0) == 1;
}

// The first line that holds the text, without its newline: 1, 0 without one, -1
// recorded (0x0100 for one past the 127 characters a line always had here).
int FirstLineHolding(const char *szText, std::string *pLine) {
    bool found = false;
    int code = qlibc::file::ReadLinesHolding(kNtpConf, szText, [&](std::string_view line) {
        if (!Holds(line, szText)) return qlibc::file::Visit::kNext;
        pLine->assign(qlibc::WithoutNewline(line));
        found = true;
        return qlibc::file::Visit::kStop;
    });
    if (code != 0) return QLIBC_FAIL(code);
    if (!found) return 0;
    if (pLine->size() > 127) return QLIBC_FAIL(QLIBC_E_BUFFER);
    return 1;
}

// The preferred-server line: the first "prefer" line, else the first server line
// marked as preferred, else the local clock; empty when the file cannot be searched.
std::string PreferLine() {
    std::string line;
    int got = FirstLineHolding("prefer", &line);
    if (got > 0) return line;
    if (got < 0) {
        UPDT_LIB_LOG("Failed to get prefer line in /etc/ntp.conf." QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
        return "";
    }
    got = FirstLineHolding("server", &line);
    if (got == 0) return "server 127.127.1.0 prefer";
    if (got < 0) {
        UPDT_LIB_LOG("Failed to get server line in /etc/ntp.conf." QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
        return "";
    }
    // The mark goes after the server's words, before a comment that follows them:
    // ntpd reads nothing from a '#' on. Cut to the 127 characters the line always had.
    const std::string_view words =
        qlibc::TrimEnd(std::string_view(line).substr(0, line.find('#')), qlibc::kSpaces);
    return (std::string(words) + " prefer" + line.substr(words.size())).substr(0, 127);
}

// Every server line out and the preferred one in, in one rewrite: in place of a
// "prefer" line that is no server line, else at the end. Comments stay as they are.
int PutPreferLine(const std::string &prefer) {
    bool placed = false;
    int code = qlibc::file::RewriteFile(
        kNtpConf, QLIBC_E_READ,
        [&](std::string_view line, FILE *out) {
            if (Holds(line, "server")) return 0;
            if (placed || !Holds(line, "prefer"))
                return line.ends_with('\n') ? qlibc::file::PutText(out, line)
                                            : qlibc::file::PutLine(out, line);
            placed = true;
            return qlibc::file::PutLine(out, prefer);
        },
        [&](FILE *out, const qlibc::file::LinesRead &) {
            return placed ? 0 : qlibc::file::PutLine(out, prefer);
        });
    return code == 0 ? 0 : QLIBC_FAIL(code);
}

}  // namespace

int UpdateNtpConf(void) {
    if (DRAVCrontabLineUpdate("/usr/sbin/ntpdate", nullptr, 0) < 0)
        UPDT_LIB_LOG("Failed to remove ntpdate in /etc/crontab." QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
    struct stat st;
    if (stat(kNtpConf, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    for (const char *key : {"logfile", "fudge", "driftfile"})
        if (DRAVNtpConfLineUpdate(key, nullptr) < 0)
            UPDT_LIB_LOG("Failed to remove %s in /etc/ntp.conf." QLIBC_ERR_STATE_FMT, key,
                         QLIBC_ERR_STATE_ARGS);
    // Without a preferred line the server lines are all there is: they stay.
    std::string prefer = PreferLine();
    if (!prefer.empty() && PutPreferLine(prefer) < 0) {
        UPDT_LIB_LOG("Failed to remove server line in /etc/ntp.conf." QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
        UPDT_LIB_LOG("Failed to insert prefer server in /etc/ntp.conf." QLIBC_ERR_STATE_FMT,
                     QLIBC_ERR_STATE_ARGS);
    }
    if (DRAVNtpConfLineUpdate("includefile /etc/ntp.conf.pool", nullptr) < 0)
        UPDT_LIB_LOG("Failed to remove includefile /etc/ntp.conf.pool");
    else
        (void)updt::steps::UnlinkIfPresent("/etc/ntp.conf.pool");
    return 0;
}
