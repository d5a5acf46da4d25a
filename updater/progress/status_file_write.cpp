#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "updater/updater.h"

namespace {

// The displays read the file, whatever account they run as.
constexpr mode_t kMode = 0644;

}  // namespace

int UPDTStatusFileWrite(const char *szPath, const char *szText, int /*blRetry*/) {
    if (szPath == nullptr || szText == nullptr) return -1;
    // The file lies in /tmp, which every account can write: never opened
    // through what an account left at its name, which is replaced by a file of
    // root's that the displays can read.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenRootParent(szPath, &place)) return -1;
    std::string content;
    {
        const qlibc::Fd old(qlibc::dirs::OpenRootFile(szPath, O_RDONLY | O_CREAT, {.mode = kMode}));
        if (!old.Ok()) return -1;
        if (!qlibc::ReadToEnd(old.Get(), &content)) return -3;
    }
    // The text goes over the start of the old content, which is never cut: the
    // trailing blanks of a line cover what is left of a longer earlier one.
    const size_t len = strlen(szText);
    content.replace(0, std::min(len, content.size()), szText, len);
    // A fresh file renamed over the old one: a reader sees the old content or
    // the new one whole, and no lock a reader takes on the file it opened
    // (every account can open it) holds up a write.
    std::string temp;
    const qlibc::Fd fd(
        qlibc::file::MakeTempAt(place.dir.Get(), (place.name + ".XXXXXX").c_str(), &temp));
    if (!fd.Ok()) return -1;
    if (!qlibc::PwriteAll(fd.Get(), content.data(), content.size(), 0) ||
        fchmod(fd.Get(), kMode) != 0 ||
        renameat(place.dir.Get(), temp.c_str(), place.dir.Get(), place.name.c_str()) != 0) {
        (void)unlinkat(place.dir.Get(), temp.c_str(), 0);
        return -3;
    }
    return 0;
}
