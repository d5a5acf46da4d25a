#include <sys/stat.h>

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
    qlibc::file::FilePtr in(qlibc::file::OpenStream(kFile, "r"));
    struct stat st;
    if (in == nullptr || fstat(fileno(in.get()), &st) != 0) return -1;
    // The file holds password hashes: whatever its mode was, only its owner reads it.
    qlibc::file::FileOwner owner = qlibc::file::OwnerOf(st);
    owner.mode = 0600;
    qlibc::file::Rewrite rw;
    if (rw.Open(kFile, owner) != 0) {
        UPDT_LIB_LOG("mkstemp tmpfile failed, %m");
        return -1;
    }
    int result = 0;
    qlibc::file::LineReader reader(in.get());
    std::string_view line;
    while (reader.Next(&line)) {
        if (IsSystemAccount(line)) continue;
        if (qlibc::file::PutText(rw.Stream(), line) != 0) {
            // The account's name only: the rest of the line is its hashes.
            std::string account(line.substr(0, line.find(':')));
            UPDT_LIB_LOG("fputs failed (%m) %s", account.c_str());
            result = -1;
        }
    }
    if (reader.Failed()) {
        UPDT_LIB_LOG("read smbpasswd failed (%m) %d", 1);
        result = -1;
    } else if (result < 0) {
        UPDT_LIB_LOG("write [%s] failed (%m) %d", rw.TempName().c_str(), 1);
    }
    if (result < 0) return -1;  // the rewrite removes its temporary file
    std::string temp = rw.TempName();
    if (rw.Commit() != 0) {
        UPDT_LIB_LOG("write [%s] failed (%m) %d", temp.c_str(), 1);
        return -1;
    }
    return 0;
}
