// Polls asked of the kernel once, whose answers land in memory this process
// shares with it: while nothing waits there, the descriptors asked after are
// as quiet as a poll of them would tell, and looking costs no system call.
//
// The ring defers the kernel's work on an answer to this process's next call
// into the ring (never a signal that could break into the program's own
// waits), and marks it waiting in the shared flags from the very call that
// made a descriptor ready, in whichever process. One thread asks: the
// library serves single-threaded processes, and the kernel refuses another.
#pragma once

#include <linux/io_uring.h>

#include <cstddef>
#include <cstdint>

#include "core/cxx/owners.h"

namespace qlibc::watch {

class ReadyRing {
  public:
    ReadyRing() = default;
    ~ReadyRing() { Close(); }
    ReadyRing(const ReadyRing &) = delete;
    ReadyRing &operator=(const ReadyRing &) = delete;

    // false when this kernel gives no such ring (too old, a filter, no
    // memory): the caller then polls.
    bool Open();
    // Unmapped and closed; also in a forked child, whose copy the kernel
    // never answers (the asks are the parent's).
    void Close();
    bool Ok() const { return fd_.Ok(); }

    // One poll for events on fd, answered once with tag; queued until Submit.
    bool Ask(int fd, uint32_t events, uint64_t tag);
    // Hands the queued asks to the kernel: false when it took fewer.
    bool Submit();
    // Nothing answered and nothing marked waiting.
    bool Quiet() const;
    // Runs the waiting work and takes every answer: the tags ORed into
    // *pTags, and whether one was a failure into *pFailed. false when the
    // ring itself failed.
    bool Collect(uint64_t *pTags, bool *pFailed);

  private:
    Fd fd_;
    void *rings_ = nullptr;
    size_t ringsSize_ = 0;
    void *cqRing_ = nullptr;  // apart from rings_ only on a kernel that maps them apart
    size_t cqRingSize_ = 0;
    struct io_uring_sqe *sqes_ = nullptr;
    size_t sqesSize_ = 0;
    unsigned *sqFlags_ = nullptr, *sqTail_ = nullptr, *sqMask_ = nullptr, *sqArray_ = nullptr;
    unsigned *cqHead_ = nullptr, *cqTail_ = nullptr, *cqMask_ = nullptr;
    struct io_uring_cqe *cqes_ = nullptr;
    unsigned queued_ = 0;
};

}  // namespace qlibc::watch
