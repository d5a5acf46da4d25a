// The writers' temporary files: made under a lock that lives as long as the writer
// holds them, and removed by the next writer of the same name once that lock is free.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/file/file_internal.h"

namespace qlibc::file {
namespace {

constexpr std::string_view kPlaces = "XXXXXX";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kBase = sizeof(kAlphabet) - 1;  // 62
constexpr size_t kRandom = 3;                      // then three characters of the hash

// The three characters that the name before them (file name and random part) gives.
void CheckPart(std::string_view head, char *out) {
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : head) h = (h ^ c) * 0x100000001b3ULL;
    for (size_t i = 0; i < kPlaces.size() - kRandom; ++i, h /= kBase) out[i] = kAlphabet[h % kBase];
}

// Whether a directory entry is a temporary of the prefix: the prefix, six
// characters of the alphabet, the last three the hash of the rest.
bool IsTempOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kPlaces.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (strchr(kAlphabet, c) == nullptr || c == '\0') return false;
    char check[kPlaces.size() - kRandom];
    CheckPart(name.substr(0, prefix.size() + kRandom), check);
    return name.substr(prefix.size() + kRandom) == std::string_view(check, sizeof(check));
}

void RandomPart(char *out) {
    unsigned char bytes[kRandom];
    if (getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bytes))) {
        // Without entropy yet: the clock and the pid differ between tries and writers.
        struct timespec ts;
        (void)clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t mix = static_cast<uint64_t>(ts.tv_nsec) * 2654435761u ^
                             static_cast<uint64_t>(getpid()) << 20 ^
                             static_cast<uint64_t>(ts.tv_sec);
        for (size_t i = 0; i < kRandom; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
    }
    for (size_t i = 0; i < kRandom; ++i) out[i] = kAlphabet[bytes[i] % kBase];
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
        if (!fd.Ok() || fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            (void)unlinkat(dfd, e->d_name, 0);
    }
}

int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName) {
    const std::string_view tmpl = szTemplate;
    if (tmpl.size() < kPlaces.size() || tmpl.substr(tmpl.size() - kPlaces.size()) != kPlaces ||
        tmpl.find('/') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    const std::string_view prefix = tmpl.substr(0, tmpl.size() - kPlaces.size());
    SweepDeadTemps(dirFd, prefix);
    std::string name(tmpl);
    char *places = name.data() + prefix.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        RandomPart(places);
        CheckPart(std::string_view(name).substr(0, prefix.size() + kRandom), places + kRandom);
        Fd fd(
            openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Ok()) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A sweep that opened the new file before the lock was taken may hold it, or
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

int MakeTemp(const char *szTemplate, std::string *pName) {
    const std::string_view tmpl = szTemplate;
    const size_t slash = tmpl.rfind('/');
    const std::string dir(slash == std::string_view::npos ? "." : tmpl.substr(0, slash + 1));
    const Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Ok()) return -1;
    std::string name;
    const int fd = MakeTempAt(dirFd.Get(), szTemplate + (slash + 1), &name);
    if (fd >= 0) *pName = std::string(tmpl.substr(0, slash + 1)) + name;
    return fd;
}

}  // namespace qlibc::file
