#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"

namespace qlibc {

CopyEnd CopyFd(int in, int out, const CopyPlan &plan) {
    if (plan.limit == 0) return CopyEnd::kDone;
    const size_t size = plan.limit > 0 ? std::min<size_t>(plan.chunk, plan.limit) : plan.chunk;
    MallocPtr<char> buf(static_cast<char *>(malloc(size)));
    if (!buf) {
        errno = ENOMEM;
        return CopyEnd::kNoMemory;
    }
    long long done = 0;
    while (plan.limit < 0 || done < plan.limit) {
        const size_t want = plan.limit < 0
                                ? size
                                : static_cast<size_t>(std::min<long long>(plan.limit - done, size));
        const ssize_t n = read(in, buf.get(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CopyEnd::kReadFailed;
        if (n == 0) break;
        if (!WriteAll(out, buf.get(), static_cast<size_t>(n))) return CopyEnd::kWriteFailed;
        done += n;
        if (plan.onChunk && !plan.onChunk(static_cast<size_t>(n), done)) return CopyEnd::kStopped;
    }
    return CopyEnd::kDone;
}

}  // namespace qlibc
