// The writers' temporary files: made under a lock that lives as long as the writer
// holds them, and removed by the next writer of the same name once that lock is free.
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
    if (name.size() != prefix.size() + kRandom + kCheck || !name.starts_with(prefix)) return false;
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

namespace {

// Whether a name is a temporary of the prefix, or one of a temporary of it
// (the rewrite of a temporary file makes its own beside it, "<temp>.").
bool IsSweptName(std::string_view name, std::string_view prefix) {
    if (IsTempOf(name, prefix)) return true;
    const size_t outer = prefix.size() + kRandom + kCheck;
    return name.size() > outer && name[outer] == '.' && IsTempOf(name.substr(0, outer), prefix) &&
           IsTempOf(name, name.substr(0, outer + 1));
}

}  // namespace

// A temporary whose lock nobody holds: its maker has gone. Only this
// process's owner's own goes (a file with one link, a folder with what it
// made there), never what another account put at such a name; the name is
// checked to be the entry locked before it goes.
void SweepDeadTemps(int dfd, std::string_view prefix) {
    (void)dirs::EachEntryIn(dfd, [&](const dirs::Met &m, dirs::FirstError *) {
        if (!IsSweptName(m.name, prefix)) return false;
        Fd fd(openat(dfd, m.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd.Ok() || fstat(fd.Get(), &held) != 0 || held.st_uid != geteuid()) return false;
        const bool dir = S_ISDIR(held.st_mode);
        if ((!dir && !(S_ISREG(held.st_mode) && held.st_nlink == 1)) ||
            flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        if (fstatat(dfd, m.name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino)
            return false;
        // A folder takes with it only what its owner made there: an entry of
        // another account's stays, and the folders above it with it.
        if (dir)
            (void)dirs::RemoveTree(dfd, m.name, [](const dirs::Met &, const struct stat &st) {
                return st.st_uid == geteuid() ? dirs::Verdict::kRemove : dirs::Verdict::kKeep;
            });
        else
            (void)unlinkat(dfd, m.name, 0);
        return false;
    });
}

namespace {

// Draws names of the template until make, which makes the entry at a name
// new (-1 with EEXIST when the name is taken) and opens it, gives a
// descriptor that holds its lock: the descriptor (the name into *pName), or
// -1 with errno; pMade, where given, gets its status. A marked name has the
// three characters of the hash after the drawn ones, and the dead temporaries
// of the template go first; an unmarked one is the template's length, and no
// sweep ever takes it.
int MakeDrawn(int dirFd, const char *szTemplate, std::string *pName, bool marked,
              FunctionRef<int(const char *szName)> make, struct stat *pMade = nullptr) {
    const std::string_view tmpl = szTemplate;
    if (tmpl.size() < kPlaces.size() || tmpl.substr(tmpl.size() - kPlaces.size()) != kPlaces ||
        tmpl.find('/') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    const std::string_view prefix = tmpl.substr(0, tmpl.size() - kPlaces.size());
    if (marked) SweepDeadTemps(dirFd, prefix);
    std::string name = std::string(prefix) + std::string(kRandom + (marked ? kCheck : 0), 'X');
    char *places = name.data() + prefix.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!RandomPart(places)) return -1;
        if (marked)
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
        if (pMade != nullptr) *pMade = st;
        *pName = name;
        return fd.Release();
    }
    errno = EEXIST;
    return -1;
}

// Makes a new file at a name (0600, close-on-exec), never through a link.
int NewFile(int dirFd, const char *szName) {
    return openat(dirFd, szName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// The folder of a template path, opened as the makers open it, and where the
// template's name begins in it.
Fd FolderOf(std::string_view tmpl, size_t *pAt) {
    // A template ends in the X characters of its name, never in '/'.
    if (tmpl.empty() || tmpl.back() == '/') {
        errno = EINVAL;
        return Fd();
    }
    const PathCut cut = CutLast(tmpl);
    const std::string dir(cut.parent.empty() ? "." : cut.parent);
    *pAt = tmpl.size() - cut.name.size();
    // A folder on a way that passes one every account can write (/tmp) is
    // taken only as root's way opens it: never through a link planted there.
    return InSharedFolder(tmpl) ? dirs::OpenRootDir(dir)
                                : Fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A maker in the folder of a template path: the name given as the caller
// wrote the folder.
int MakeBeside(const char *szTemplate, std::string *pName,
               FunctionRef<int(int dirFd, const char *szName, std::string *pName)> make) {
    size_t at = 0;
    const Fd dirFd(FolderOf(szTemplate, &at));
    if (!dirFd.Ok()) return -1;
    std::string name;
    const int fd = make(dirFd.Get(), szTemplate + at, &name);
    if (fd >= 0) *pName = std::string(szTemplate, at) + name;
    return fd;
}

}  // namespace

int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName) {
    return MakeTempAt(dirFd, szTemplate, pName, nullptr);
}

int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName, struct stat *pMade) {
    return MakeDrawn(
        dirFd, szTemplate, pName, true, [&](const char *szName) { return NewFile(dirFd, szName); },
        pMade);
}

int MakeTempDirAt(int dirFd, const char *szTemplate, mode_t mode, std::string *pName) {
    return MakeDrawn(dirFd, szTemplate, pName, true, [&](const char *szName) {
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
    return MakeBeside(szTemplate, pName, [](int dirFd, const char *szName, std::string *pMade) {
        return MakeTempAt(dirFd, szName, pMade);
    });
}

int MakeTempDir(const char *szTemplate, std::string *pName) {
    return MakeBeside(szTemplate, pName, [](int dirFd, const char *szName, std::string *pMade) {
        Fd fd(MakeTempDirAt(dirFd, szName, 0700, pMade));
        // Whatever the umask left of it, the folder is its maker's alone.
        if (fd.Ok() && fchmod(fd.Get(), 0700) != 0) {
            const int err = errno;
            (void)unlinkat(dirFd, pMade->c_str(), AT_REMOVEDIR);
            errno = err;
            return -1;
        }
        return fd.Release();
    });
}

void SweepDeadTempsOf(const char *szTemplate) {
    size_t at = 0;
    const Fd dirFd(FolderOf(szTemplate, &at));
    const std::string_view name = szTemplate + at;
    if (dirFd.Ok() && name.ends_with(kPlaces))
        SweepDeadTemps(dirFd.Get(), name.substr(0, name.size() - kPlaces.size()));
}

int MakeTempInPlace(char *szTemplate, Fd *pDir) {
    size_t at = 0;
    Fd dirFd(FolderOf(szTemplate, &at));
    if (!dirFd.Ok()) return -1;
    std::string name;
    const int fd = MakeDrawn(dirFd.Get(), szTemplate + at, &name, false,
                             [&](const char *szName) { return NewFile(dirFd.Get(), szName); });
    if (fd < 0) return -1;
    memcpy(szTemplate + at, name.data(), name.size());
    pDir->Reset(dirFd.Release());
    return fd;
}

}  // namespace qlibc::file
