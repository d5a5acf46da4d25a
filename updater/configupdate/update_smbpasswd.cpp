#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/file/file_internal.h"
#include "updater/configupdate/steps_internal.h"

namespace {

// Whether an account line belongs to a system user (id 1023 or below), which the
// file must not hold: its second field is the numeric user id.
bool IsSystemAccount(std::string_view line) {
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) return false;
    char first = line[lead];
    if (first == '#' || first == '\0' || first == '\n' || first == '\r') return false;
    std::string text(line);
    const char *colon = strchr(text.c_str(), ':');
    if (colon == nullptr) return false;
    char *end = nullptr;
    unsigned long id = strtoul(colon + 1, &end, 10);
    return end != colon + 1 && *end == ':' && id != ULONG_MAX && id <= 1023;
}

}  // namespace

int UpdateSmbpasswd(void) {
    static const char kFile[] = "/usr/drav/etc/private/smbpasswd";
    qlibc::file::FilePtr in;
    qlibc::file::FileOwner owner;
    if (qlibc::file::OpenForRewrite(kFile, &in, &owner) != 0) return -1;
    // The file holds password hashes: whatever its mode was, only its owner reads it.
    owner.mode = 0600;
    bool putFailed = false;
    qlibc::file::LineReader reader(in.get());
    int code = qlibc::file::RewriteLines(
        kFile, owner, &reader, QLIBC_E_READ,
        [&](std::string_view line, FILE *out) {
            if (IsSystemAccount(line)) return 0;
            int put = qlibc::file::PutText(out, line);
            if (put != 0) {
                // The account's name only: the rest of the line is its hashes.
                std::string account(line.substr(0, line.find(':')));
                UPDT_LIB_LOG("fputs failed (%m) %s", account.c_str());
                putFailed = true;
            }
            return put;
        },
        [](FILE *, const qlibc::file::LinesRead &) { return 0; });
    if (code == 0) return 0;
    // The rewrite has removed its temporary file; the old file stays whole.
    if (code == QLIBC_E_OPEN && !putFailed)
        UPDT_LIB_LOG("mkstemp tmpfile failed, %m");
    else if (code == QLIBC_E_READ && !putFailed)
        UPDT_LIB_LOG("read smbpasswd failed (%m) %d", 1);
    else
        UPDT_LIB_LOG("write [%s.XXXXXX] failed (%m) %d", kFile, 1);
    return -1;
}
