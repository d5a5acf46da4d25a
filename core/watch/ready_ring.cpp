/*
 * Polls descriptors through an io_uring whose rings are mapped into this process, so that checking
 * for answers needs no system call while nothing has happened. After Open, Ask fills request
 * slots, Submit hands them to the kernel, Quiet looks for news and Collect takes the answers. Each
 * request is a one-shot poll: once answered, it must be asked again. The ring is set up for a
 * single issuer, so the thread that opens it must also submit and collect.
 */
#include "core/watch/ready_ring.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qlibc::watch {

namespace {

constexpr unsigned kEntries = 4;
// Work on an answer not yet run, or answers the full ring could not take.
constexpr unsigned kWaiting = IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW;

// Pairs with the kernel's release: entries written before a new tail are visible once that tail is
// read.
unsigned LoadAcquire(unsigned *p) {
    return std::atomic_ref<unsigned>(*p).load(std::memory_order_acquire);
}
void StoreRelease(unsigned *p, unsigned v) {
    std::atomic_ref<unsigned>(*p).store(v, std::memory_order_release);
}

int Enter(int fd, unsigned toSubmit, unsigned flags) {
    for (;;) {
        const long rc = syscall(__NR_io_uring_enter, fd, toSubmit, 0U, flags, nullptr, 0UL);
        if (rc >= 0 || errno != EINTR) return static_cast<int>(rc);
    }
}

// The offset selects which of the ring's regions is mapped. Failure becomes nullptr, which Close
// takes as not mapped.
void *Map(int fd, size_t size, off_t offset) {
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, offset);
    return p == MAP_FAILED ? nullptr : p;
}

template <class T>
T *At(void *base, uint32_t offset) {
    return reinterpret_cast<T *>(static_cast<char *>(base) + offset);
}

}  // namespace

bool ReadyRing::Open() {
    Close();
    struct io_uring_params params;
    memset(&params, 0, sizeof(params));
    // The work on an answer waits for this process's own call; the flag
    // tells that it waits.
    params.flags =
        IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
    fd_.Reset(static_cast<int>(syscall(__NR_io_uring_setup, kEntries, &params)));
    if (!fd_.Ok()) return false;
    // Each ring's array comes last in its region, so the array's offset plus its size is the
    // length to map.
    const size_t sqSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    const size_t cqSize = params.cq_off.cqes + params.cq_entries * sizeof(struct io_uring_cqe);
    const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    // With a single mapping both rings share it, so it takes the larger size, and cqRing_ stays
    // null so that Close unmaps it once.
    ringsSize_ = single && cqSize > sqSize ? cqSize : sqSize;
    rings_ = Map(fd_.Get(), ringsSize_, IORING_OFF_SQ_RING);
    void *cq = rings_;
    if (rings_ != nullptr && !single) {
        cqRingSize_ = cqSize;
        cqRing_ = Map(fd_.Get(), cqRingSize_, IORING_OFF_CQ_RING);
        cq = cqRing_;
    }
    sqesSize_ = params.sq_entries * sizeof(struct io_uring_sqe);
    sqes_ = static_cast<struct io_uring_sqe *>(Map(fd_.Get(), sqesSize_, IORING_OFF_SQES));
    if (rings_ == nullptr || cq == nullptr || sqes_ == nullptr) {
        Close();
        return false;
    }
    sqFlags_ = At<unsigned>(rings_, params.sq_off.flags);
    sqTail_ = At<unsigned>(rings_, params.sq_off.tail);
    sqMask_ = At<unsigned>(rings_, params.sq_off.ring_mask);
    sqArray_ = At<unsigned>(rings_, params.sq_off.array);
    cqHead_ = At<unsigned>(cq, params.cq_off.head);
    cqTail_ = At<unsigned>(cq, params.cq_off.tail);
    cqMask_ = At<unsigned>(cq, params.cq_off.ring_mask);
    cqes_ = At<struct io_uring_cqe>(cq, params.cq_off.cqes);
    return true;
}

void ReadyRing::Close() {
    if (sqes_ != nullptr) (void)munmap(sqes_, sqesSize_);
    if (cqRing_ != nullptr) (void)munmap(cqRing_, cqRingSize_);
    if (rings_ != nullptr) (void)munmap(rings_, ringsSize_);
    sqes_ = nullptr;
    cqRing_ = nullptr;
    rings_ = nullptr;
    queued_ = 0;
    fd_.Reset();
}

bool ReadyRing::Ask(int fd, uint32_t events, uint64_t tag) {
    if (!Ok() || queued_ >= kEntries) return false;
    // Requests queued since the last Submit lie past the published tail, where the kernel does not
    // look yet. With tail 6, one queued and mask 3, the next slot is 7 & 3 = 3.
    const unsigned tail = *sqTail_ + queued_;
    const unsigned index = tail & *sqMask_;
    struct io_uring_sqe &sqe = sqes_[index];
    memset(&sqe, 0, sizeof(sqe));
    sqe.opcode = IORING_OP_POLL_ADD;
    sqe.fd = fd;
    sqe.poll32_events = events;
    sqe.user_data = tag;
    sqArray_[index] = index;
    ++queued_;
    return true;
}

bool ReadyRing::Submit() {
    if (!Ok()) return false;
    if (queued_ == 0) return true;
    const unsigned n = queued_;
    // The tail moves only after the slots are filled, and before the call that makes the kernel
    // read them.
    StoreRelease(sqTail_, *sqTail_ + n);
    queued_ = 0;
    return Enter(fd_.Get(), n, 0) == static_cast<int>(n);
}

// The ring must be open, as the pointers are not checked. The flags count too: an answer whose
// work is still deferred has not moved the tail.
bool ReadyRing::Quiet() const {
    return (LoadAcquire(sqFlags_) & kWaiting) == 0 && LoadAcquire(cqTail_) == *cqHead_;
}

// Tags are ORed together, so they need separate bits to be told apart: 1 and 2 give 3. Neither
// output is cleared here; the caller sets both beforehand.
bool ReadyRing::Collect(uint64_t *pTags, bool *pFailed) {
    if (!Ok()) return false;
    // Runs the deferred work and moves overflowed answers into the ring; asking for a minimum of 0
    // answers, it does not wait.
    if ((LoadAcquire(sqFlags_) & kWaiting) != 0 && Enter(fd_.Get(), 0, IORING_ENTER_GETEVENTS) < 0)
        return false;
    unsigned head = *cqHead_;
    const unsigned tail = LoadAcquire(cqTail_);
    for (; head != tail; ++head) {
        const struct io_uring_cqe &cqe = cqes_[head & *cqMask_];
        *pTags |= cqe.user_data;
        if (cqe.res < 0) *pFailed = true;
    }
    // Released only after the entries are read, because the kernel may then reuse their slots.
    StoreRelease(cqHead_, head);
    return true;
}

}  // namespace qlibc::watch
