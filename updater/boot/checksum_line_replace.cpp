#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "updater/boot/boot.h"
#include "updater/programs/programs.h"

namespace {

using qlibc::file::Visit;

// The temporary's name beside the target's: "<name>.tmp.<pid>".
std::string TempName(std::string_view target) {
    return std::string(target) + ".tmp." + std::to_string(getpid());
}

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
    // The target may lie in /tmp, where any account could have put a link or a
    // file of its own at the temporary's name, foretold by the pid: whatever is
    // there is replaced by a file of root's, never written through.
    qlibc::Fd fd(qlibc::dirs::OpenRootFile(tmp, O_WRONLY | O_CREAT | O_TRUNC, {.mode = 0644}));
    qlibc::FilePtr out(fd.Ok() ? fdopen(fd.Get(), "w") : nullptr);
    if (!out) {
        UPDT_LOG("Failed to open %s [%m]", szTarget);
        return -1;
    }
    (void)fd.Release();  // closed with the stream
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
    // Renamed within the walked folder, by no program given the paths: the
    // folder may be one that other accounts write.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenRootParent(szTarget, &place) ||
        renameat(place.dir.Get(), TempName(place.name).c_str(), place.dir.Get(),
                 place.name.c_str()) != 0) {
        UPDT_LOG("Failed to move %s over %s [%m]", tmp.c_str(), szTarget);
        return -1;
    }
    (void)fsync(place.dir.Get());
    return 0;
}

}  // namespace

int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern) {
    if (szSource == nullptr || szTarget == nullptr || szPattern == nullptr) {
        UPDT_LOG("Bad parameter");
        return -1;
    }
    const std::string tmp = TempName(szTarget);
    const int rc = Replace(szSource, szTarget, szPattern, tmp);
    if (rc != 0) {
        // Only a temporary of root's own is taken away: the way to it was checked.
        qlibc::dirs::Place place;
        if (qlibc::dirs::OpenRootParent(tmp, &place))
            (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
    }
    return rc;
}
