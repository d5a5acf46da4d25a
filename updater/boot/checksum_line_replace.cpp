#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"
#include "updater/programs/programs.h"

namespace {

using qlibc::file::Visit;

int Replace(const char *szSource, const char *szTarget, const char *szPattern) {
    std::string found;
    int rc = qlibc::file::ReadLinesHolding(szSource, szPattern, [&](std::string_view line) {
        found.assign(line);
        return Visit::kStop;
    });
    if (rc == QLIBC_E_OPEN) {
        UPDT_LOG("Failed to open %s [%m]", szSource);
        return -1;
    }
    if (rc != 0) {
        UPDT_LOG("Failed to read %s [%m]", szSource);
        return -1;
    }
    if (found.empty()) {
        UPDT_LOG("Pattern [%s] doesn't present in [%s]", szPattern, szSource);
        return -1;
    }
    // Opened here, so that a target that opens but cannot be read (a folder)
    // is told from one that does not open; the rewrite makes its temporary
    // beside it and renames it over the name in the walked folder, which may
    // be one that other accounts write.
    qlibc::FilePtr in(qlibc::file::OpenStream(szTarget, "r"));
    struct stat st;
    if (in == nullptr || fstat(fileno(in.get()), &st) != 0) {
        UPDT_LOG("Failed to open %s [%m]", szTarget);
        return -1;
    }
    qlibc::file::LineReader reader(in.get());
    bool ended = true;  // the last line kept ended with its newline
    rc = qlibc::file::RewriteLines(
        szTarget, qlibc::file::OwnerOf(st), &reader, QLIBC_E_READ,
        [&](std::string_view line, FILE *out) {
            if (line.find(szPattern) != std::string_view::npos) return 0;
            ended = line.ends_with('\n');
            return qlibc::file::PutText(out, line);
        },
        [&](FILE *out, const qlibc::file::LinesRead &) {
            // A last line without its newline would run into the appended one.
            const int code = ended ? 0 : qlibc::file::PutText(out, "\n");
            return code != 0 ? code : qlibc::file::PutText(out, found);
        });
    if (rc == 0) return 0;
    // A target read only in part would lose its other lines: it stays as it was.
    if (rc == QLIBC_E_READ)
        UPDT_LOG("Failed to read %s [%m]", szTarget);
    else if (rc == QLIBC_E_RENAME)
        UPDT_LOG("Failed to move the new %s in place [%m]", szTarget);
    else
        UPDT_LOG("Failed to open %s [%m]", szTarget);
    return -1;
}

}  // namespace

int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern) {
    if (szSource == nullptr || szTarget == nullptr || szPattern == nullptr) {
        UPDT_LOG("Bad parameter");
        return -1;
    }
    return Replace(szSource, szTarget, szPattern);
}
