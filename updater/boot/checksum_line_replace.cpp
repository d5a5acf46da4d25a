#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"
#include "updater/programs/programs.h"

namespace {

using qlibc::file::Visit;

int Replace(const char *szSource, const char *szTarget, const char *szPattern,
            const std::string &tmp) {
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
    qlibc::FilePtr out(fopen(tmp.c_str(), "we"));
    if (!out) {
        UPDT_LOG("Failed to open %s [%m]", szTarget);
        return -1;
    }
    bool ok = true;
    rc = qlibc::file::ReadLines(szTarget, [&](std::string_view line) {
        if (line.find(szPattern) != std::string_view::npos) return Visit::kNext;
        // A last line without its newline would run into the appended one.
        ok = (line.back() == '\n' ? qlibc::file::PutText(out.get(), line)
                                  : qlibc::file::PutLine(out.get(), line)) == 0;
        return ok ? Visit::kNext : Visit::kFail;
    });
    if (rc == QLIBC_E_OPEN) {
        UPDT_LOG("Failed to open %s [%m]", szTarget);
        return -1;
    }
    // A target read only in part would lose its other lines.
    if (rc == QLIBC_E_READ) {
        UPDT_LOG("Failed to read %s [%m]", szTarget);
        return -1;
    }
    ok = ok && qlibc::file::PutText(out.get(), found) == 0;
    // Whole on disk before the move, and the move itself lasting: the file is
    // the old one or the new one after a power cut.
    ok = ok && fflush(out.get()) == 0 && fsync(fileno(out.get())) == 0;
    if (fclose(out.release()) != 0 || !ok) {
        UPDT_LOG("Failed to open %s [%m]", tmp.c_str());
        return -1;
    }
    std::string cmd = "mv -f " + tmp + " " + szTarget;
    if (UPDTExecute(cmd.c_str()) != 0) return -1;
    qlibc::file::SyncParentDir(szTarget);
    return 0;
}

}  // namespace

int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern) {
    if (szSource == nullptr || szTarget == nullptr || szPattern == nullptr) {
        UPDT_LOG("Bad parameter");
        return -1;
    }
    std::string tmp = std::string(szTarget) + ".tmp." + std::to_string(getpid());
    int rc = Replace(szSource, szTarget, szPattern, tmp);
    (void)unlink(tmp.c_str());
    return rc;
}
