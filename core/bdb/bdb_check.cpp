#include "core/bdb/bdb_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// Before any header that reaches core/qlibc.h: the engine's header comes first.
#include "core/bdb/bdb_internal.h"
#include "core/bdb/bdb_verify.h"
#include "core/cxx/caches.h"
#include "core/cxx/child.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"

namespace qlibc::bdb {
namespace {

// The files found sound in this process, as they were then. A few caches at most.
std::vector<struct stat> g_sound;
unsigned long g_verifierRuns = 0;

bool SameIdentity(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool KnownSound(const struct stat &st) {
    for (const struct stat &s : g_sound)
        if (SameIdentity(s, st)) return true;
    return false;
}

void RememberSound(const struct stat &st) {
    for (struct stat &s : g_sound) {
        if (s.st_dev == st.st_dev && s.st_ino == st.st_ino) {
            s = st;
            return;
        }
    }
    g_sound.push_back(st);
}

// Whether the first page carries one of the engine's magic numbers (B-tree,
// hash, queue and heap files, in either byte order).
bool HasEngineMagic(int fd) {
    unsigned char head[16] = {};
    if (!PreadExactly(fd, head, sizeof(head), 0)) return false;
    uint32_t magic = 0;
    memcpy(&magic, head + 12, sizeof(magic));
    uint32_t swapped = __builtin_bswap32(magic);
    for (uint32_t m : {0x053162u, 0x061561u, 0x042253u, 0x074582u})
        if (magic == m || swapped == m) return true;
    return false;
}

// The verifier's time grows with the file: 3 seconds and one more per MiB.
long long VerifyLimitMs(off_t size) {
    return 3000 + static_cast<long long>(size >> 20) * 1000;
}

// The verifier runs in a child: a crash or a hang on a damaged file ends only
// the child. 1 sound, 0 damaged, -1 when no child could be started.
int VerifyInChild(const char *szPath, off_t size) {
    proc::SigchldGuard guard;
    proc::Child child;
    if (!child.Call([szPath] { return EngineVerifies(szPath) ? 0 : 1; }, proc::ChildPlan{}))
        return -1;
    ++g_verifierRuns;
    proc::Deadline deadline(VerifyLimitMs(size));
    int status = 0;
    bool timedOut = false;
    if (child.WaitUntil(deadline, &status, &timedOut) != child.Pid()) return -1;
    return !timedOut && proc::ExitStatus(status) == 0 ? 1 : 0;
}

// What the file shows without the verifier (kUnchecked: it has to run). The
// descriptor is closed before the verifier's child is made.
FileState FirstLook(const char *szPath, struct stat *pSt) {
    // Not through a link: a planted link would have root's open reach its target.
    const qlibc::Fd fd(open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.Ok()) {
        if (errno == ELOOP) return FileState::kDamaged;
        if (errno == EMFILE || errno == ENFILE) return FileState::kNoDescriptor;
        return FileState::kAbsent;
    }
    if (fstat(fd.Get(), pSt) != 0 || !S_ISREG(pSt->st_mode) || (geteuid() == 0 && pSt->st_uid != 0))
        return FileState::kDamaged;
    if (!HasEngineMagic(fd.Get())) return FileState::kForeign;
    return KnownSound(*pSt) ? FileState::kSound : FileState::kUnchecked;
}

}  // namespace

FileState CheckFile(const char *szPath, struct stat *pSt) {
    const FileState state = FirstLook(szPath, pSt);
    if (state != FileState::kUnchecked) return state;
    switch (VerifyInChild(szPath, pSt->st_size)) {
        case 1:
            RememberSound(*pSt);
            return FileState::kSound;
        case 0:
            return FileState::kDamaged;
        default:
            return FileState::kUnchecked;
    }
}

bool MayUse(int fd, bool wasChecked, const struct stat &checked) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (geteuid() == 0 && st.st_uid != 0) return false;
    return !wasChecked || SameIdentity(st, checked);
}

void CheckedFilesReset() {
    g_sound.clear();
}

unsigned long VerifierRuns() {
    return g_verifierRuns;
}

}  // namespace qlibc::bdb
