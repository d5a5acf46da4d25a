#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"

namespace qlibc {
namespace {

// Whether the copy may keep the source's holes: both regular files, the
// destination written at its position with nothing after it (a hole skipped
// there must read as the zeros it stands for). The source's size into *pEnd;
// whether it may hold holes at all into *pHoles: only a file of fewer blocks
// than its size needs them looked for (cp -a's test, so that a copy takes
// the blocks cp's takes). A fresh pair is known so already.
bool Sparse(int in, int out, const CopyPlan &plan, off_t *pEnd, bool *pHoles) {
    if (plan.fresh) {
        *pEnd = static_cast<off_t>(plan.size);
        *pHoles = plan.blocks < plan.size / 512;
        return true;
    }
    struct stat src, dst;
    if (fstat(in, &src) != 0 || fstat(out, &dst) != 0 || !S_ISREG(src.st_mode) ||
        !S_ISREG(dst.st_mode))
        return false;
    const int flags = fcntl(out, F_GETFL);
    const off_t at = lseek(out, 0, SEEK_CUR);
    *pEnd = src.st_size;
    *pHoles = src.st_blocks < src.st_size / 512;
    return flags >= 0 && (flags & O_APPEND) == 0 && at >= 0 && dst.st_size <= at;
}

// One chunk moved from in's position to out's: in the kernel (copy_file_range)
// while it can, else one read through the buffer, written whole. The bytes
// moved (fewer where in ends or a read gives less), or -1 with *pEnd the
// failure.
class Mover {
  public:
    explicit Mover(size_t chunk) : chunk_(chunk) {}

    long long Move(int in, int out, size_t want, CopyEnd *pEnd) {
        size_t got = 0;
        while (got < want) {
            ssize_t n;
            if (inKernel_) {
                n = copy_file_range(in, nullptr, out, nullptr, want - got, 0);
                if (n < 0 && errno == EINTR) continue;
                // Another file system, a kind it cannot copy, or a failure
                // the plain transfer names precisely.
                if (n < 0) {
                    inKernel_ = false;
                    continue;
                }
            } else {
                if (!buf_) buf_.reset(static_cast<char *>(malloc(chunk_)));
                if (!buf_) {
                    errno = ENOMEM;
                    *pEnd = CopyEnd::kNoMemory;
                    return -1;
                }
                n = read(in, buf_.get(), std::min(want - got, chunk_));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    *pEnd = CopyEnd::kReadFailed;
                    return -1;
                }
                if (n > 0 && !WriteAll(out, buf_.get(), static_cast<size_t>(n))) {
                    *pEnd = CopyEnd::kWriteFailed;
                    return -1;
                }
                // What one read gave is written before the next waits.
                return static_cast<long long>(got) + n;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return static_cast<long long>(got);
    }

    void KernelOff() { inKernel_ = false; }

  private:
    size_t chunk_;
    bool inKernel_ = true;
    MallocPtr<char> buf_;
};

}  // namespace

CopyEnd CopyFd(int in, int out, const CopyPlan &plan) {
    if (plan.limit == 0) return CopyEnd::kDone;
    const size_t chunk = plan.limit > 0 ? std::min<size_t>(plan.chunk, plan.limit) : plan.chunk;
    Mover mover(chunk);
    off_t end = 0;
    bool holes = false;
    const bool sparse = Sparse(in, out, plan, &end, &holes);
    off_t at = sparse && !plan.fresh ? lseek(in, 0, SEEK_CUR) : 0;
    if (at < 0) return CopyEnd::kReadFailed;
    if (!sparse) mover.KernelOff();
    long long done = 0, skipped = 0;
    // The holes passed over, as one seek of out before the next data, and at
    // the end the size they leave.
    const auto skip = [&]() {
        if (skipped == 0) return true;
        const bool ok = lseek(out, static_cast<off_t>(skipped), SEEK_CUR) >= 0;
        skipped = 0;
        return ok;
    };
    const auto finish = [&](CopyEnd result) {
        // Without a hole looked for, in's position and out's size are the data's.
        if (!sparse || !holes) return result;
        const int err = errno;
        if (!skip()) return CopyEnd::kWriteFailed;
        const off_t size = lseek(out, 0, SEEK_CUR);
        struct stat st;
        if (size < 0 || fstat(out, &st) != 0 || (st.st_size < size && ftruncate(out, size) != 0))
            return CopyEnd::kWriteFailed;
        (void)lseek(in, at, SEEK_SET);
        errno = err;
        return result;
    };
    const auto left = [&]() {
        return plan.limit < 0 ? chunk
                              : static_cast<size_t>(std::min<long long>(plan.limit - done, chunk));
    };
    while (plan.limit < 0 || done < plan.limit) {
        off_t data = at, hole = -1;
        if (sparse && !holes) {
            if (at >= end) break;
            hole = end;
        } else if (sparse) {
            data = at < end ? lseek(in, at, SEEK_DATA) : end;
            if (data < 0 && errno != ENXIO) return finish(CopyEnd::kReadFailed);
            if (data < 0) data = end;  // a hole to the end
            hole = data < end ? lseek(in, data, SEEK_HOLE) : end;
            if (hole < 0) return finish(CopyEnd::kReadFailed);
            // The hole before the data, reported as the chunks it would be.
            while (at < data && (plan.limit < 0 || done < plan.limit)) {
                const size_t n = std::min<size_t>(left(), static_cast<size_t>(data - at));
                at += static_cast<off_t>(n);
                skipped += static_cast<long long>(n);
                done += static_cast<long long>(n);
                if (plan.onChunk && !plan.onChunk(n, done)) return finish(CopyEnd::kStopped);
            }
            if (at >= end || (plan.limit >= 0 && done >= plan.limit)) break;
            if (!skip() || lseek(in, at, SEEK_SET) < 0) return finish(CopyEnd::kWriteFailed);
        }
        // The data up to the next hole (all that in holds without holes).
        while ((!sparse || at < hole) && (plan.limit < 0 || done < plan.limit)) {
            size_t want = left();
            if (sparse) want = std::min<size_t>(want, static_cast<size_t>(hole - at));
            CopyEnd failed = CopyEnd::kDone;
            const long long n = mover.Move(in, out, want, &failed);
            if (n < 0) return finish(failed);
            if (n == 0) return finish(CopyEnd::kDone);
            at += static_cast<off_t>(n);
            done += n;
            if (plan.onChunk && !plan.onChunk(static_cast<size_t>(n), done))
                return finish(CopyEnd::kStopped);
        }
        if (!sparse) break;
    }
    return finish(CopyEnd::kDone);
}

}  // namespace qlibc
