// The writers' temporary files: made under a lock that lives as long as the writer
// holds them, and removed by the next writer of the same name once that lock is free.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/file/file_internal.h"

namespace qlibc::file {
namespace {

constexpr std::string_view kPlaces = "XXXXXX";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kBase = sizeof(kAlphabet) - 1;  // 62
constexpr size_t kRandom = kPlaces.size();         // every place drawn
constexpr size_t kCheck = 3;                       // then three characters of the hash

// The three characters that the name before them (file name and random part) gives.
void CheckPart(std::string_view head, char *out) {
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : head) h = (h ^ c) * 0x100000001b3ULL;
    for (size_t i = 0; i < kCheck; ++i, h /= kBase) out[i] = kAlphabet[h % kBase];
}

// Whether a directory entry is a temporary of the prefix: the prefix, nine
// characters of the alphabet, the last three the hash of the rest.
bool IsTempOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kRandom + kCheck || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (strchr(kAlphabet, c) == nullptr || c == '\0') return false;
    char check[kCheck];
    CheckPart(name.substr(0, prefix.size() + kRandom), check);
    return name.substr(prefix.size() + kRandom) == std::string_view(check, sizeof(check));
}

// Six characters from the kernel's random source. Without entropy yet (early
// boot), getrandom waits for it rather than give names that can be foretold.
bool RandomPart(char *out) {
    unsigned char bytes[kRandom];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    // 62 does not divide 256: the first 248 values give each character four
    // times; the rest are drawn again, one byte at a time.
    for (size_t i = 0; i < kRandom; ++i) {
        unsigned char b = bytes[i];
        while (b >= 4 * kBase)
            if (getrandom(&b, 1, 0) != 1) return false;
        out[i] = kAlphabet[b % kBase];
    }
    return true;
}

}  // namespace

// A temporary whose lock nobody holds: its writer has gone. The name is checked
// to be the file locked before it goes.
void SweepDeadTemps(int dfd, std::string_view prefix) {
    DirPtr d(dirs::ListingOf(dfd));
    if (d == nullptr) return;
    while (const dirent *e = readdir(d.get())) {
        if (!IsTempOf(e->d_name, prefix)) continue;
        Fd fd(openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        // A folder goes only as this process's own and empty (rmdir refuses
        // any other): one an account made, or one that holds anything, stays.
        const bool dir = fd.Ok() && fstat(fd.Get(), &held) == 0 && S_ISDIR(held.st_mode);
        if (!fd.Ok() || (dir ? held.st_uid != geteuid() : !S_ISREG(held.st_mode)) ||
            flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            (void)unlinkat(dfd, e->d_name, dir ? AT_REMOVEDIR : 0);
    }
}

namespace {

// Draws names of the template until make, which makes the entry at a name
// new (-1 with EEXIST when the name is taken) and opens it, gives a
// descriptor that holds its lock: the descriptor (the name into *pName), or
// -1 with errno.
int MakeDrawn(int dirFd, const char *szTemplate, std::string *pName,
              FunctionRef<int(const char *szName)> make) {
    const std::string_view tmpl = szTemplate;
    if (tmpl.size() < kPlaces.size() || tmpl.substr(tmpl.size() - kPlaces.size()) != kPlaces ||
        tmpl.find('/') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    const std::string_view prefix = tmpl.substr(0, tmpl.size() - kPlaces.size());
    SweepDeadTemps(dirFd, prefix);
    std::string name = std::string(prefix) + std::string(kRandom + kCheck, 'X');
    char *places = name.data() + prefix.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!RandomPart(places)) return -1;
        CheckPart(std::string_view(name).substr(0, prefix.size() + kRandom), places + kRandom);
        Fd fd(make(name.c_str()));
        if (!fd.Ok()) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A sweep that opened the new entry before the lock was taken may hold it, or
        // may have removed it already: a name of its own is made then.
        struct stat st;
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || fstat(fd.Get(), &st) != 0 ||
            st.st_nlink == 0)
            continue;
        *pName = name;
        return fd.Release();
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName) {
    return MakeDrawn(dirFd, szTemplate, pName, [&](const char *szName) {
        return openat(dirFd, szName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
}

int MakeTempDirAt(int dirFd, const char *szTemplate, mode_t mode, std::string *pName) {
    return MakeDrawn(dirFd, szTemplate, pName, [&](const char *szName) {
        if (mkdirat(dirFd, szName, mode) != 0) return -1;
        const int fd = openat(dirFd, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A sweep may remove the new folder before it is opened: another
            // name is drawn then.
            if (errno == ENOENT) {
                errno = EEXIST;
                return -1;
            }
            const int err = errno;
            (void)unlinkat(dirFd, szName, AT_REMOVEDIR);
            errno = err;
        }
        return fd;
    });
}

int MakeTemp(const char *szTemplate, std::string *pName) {
    const std::string_view tmpl = szTemplate;
    // A template ends in the X characters of its name, never in '/'.
    if (tmpl.empty() || tmpl.back() == '/') {
        errno = EINVAL;
        return -1;
    }
    const PathCut cut = CutLast(tmpl);
    const std::string dir(cut.parent.empty() ? "." : cut.parent);
    // A folder on a way that passes one every account can write (/tmp) is
    // taken only as root's way opens it: never through a link planted there.
    const Fd dirFd(InSharedFolder(tmpl)
                       ? dirs::OpenRootDir(dir)
                       : Fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dirFd.Ok()) return -1;
    std::string name;
    const size_t at = tmpl.size() - cut.name.size();
    const int fd = MakeTempAt(dirFd.Get(), szTemplate + at, &name);
    // The folder as the caller wrote it.
    if (fd >= 0) *pName = std::string(tmpl.substr(0, at)) + name;
    return fd;
}

}  // namespace qlibc::file
