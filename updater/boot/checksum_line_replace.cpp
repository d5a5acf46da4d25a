#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"
#include "updater/programs/programs.h"

namespace {

// Reads lines of any length; false at the end.
bool ReadLine(FILE *f, std::string *pLine) {
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&buf, &cap, f);
    if (n >= 0) pLine->assign(buf, static_cast<size_t>(n));
    free(buf);
    return n >= 0;
}

int Replace(const char *szSource, const char *szTarget, const char *szPattern,
            const std::string &tmp) {
    qlibc::FilePtr src(fopen(szSource, "re"));
    if (!src) {
        UPDT_LOG("Failed to open %s [%m]", szSource);
        return -1;
    }
    std::string found, line;
    while (found.empty() && ReadLine(src.get(), &line))
        if (line.find(szPattern) != std::string::npos) found = line;
    if (found.empty()) {
        UPDT_LOG("Pattern [%s] doesn't present in [%s]", szPattern, szSource);
        return -1;
    }
    qlibc::FilePtr out(fopen(tmp.c_str(), "we"));
    qlibc::FilePtr target(out ? fopen(szTarget, "re") : nullptr);
    if (!out || !target) {
        UPDT_LOG("Failed to open %s [%m]", szTarget);
        return -1;
    }
    bool ok = true;
    while (ReadLine(target.get(), &line)) {
        if (line.find(szPattern) != std::string::npos) continue;
        // A last line without its newline would run into the appended one.
        if (line.back() != '\n') line += '\n';
        ok = ok && fputs(line.c_str(), out.get()) >= 0;
    }
    ok = ok && fputs(found.c_str(), out.get()) >= 0;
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
