// Owners of the C resources that the libraries and the updater hold: each is
// released once, on every path, by the call that the resource's maker names.
#pragma once

#include <dirent.h>
#include <glob.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/qlibc.h"

#pragma GCC visibility push(default)

namespace qlibc {

// The deleter that hands the pointer to release (whatever it returns is dropped:
// nothing more can be done about a failed release on the way out).
template <auto release>
struct ReleaseWith {
    template <typename T>
    void operator()(T *p) const {
        (void)release(p);
    }
};
// A heap record of a C library, freed by its own release function.
template <typename T, auto release>
using Owner = std::unique_ptr<T, ReleaseWith<release>>;

using FilePtr = Owner<FILE, fclose>;
using DirPtr = Owner<DIR, closedir>;
template <typename T = char>
using MallocPtr = Owner<T, free>;
using SzListPtr = Owner<QLIBSZLIST, QLIBCSzListFree>;
using SzHashPtr = Owner<QLIBSZHASH, QLIBCSzHashFree>;

// Lends an owned block to a call that may move it (one that takes T **, as the
// growing lists and hashes do): for the rest of the full expression the call holds
// it, then the owner takes back whatever the call left there, e.g.
// `QLIBCSzListPush(qlibc::InOut(list), sz)`.
template <typename T, typename D>
class InOutPtr {
  public:
    explicit InOutPtr(std::unique_ptr<T, D> &owner) : owner_(owner), p_(owner.release()) {}
    ~InOutPtr() { owner_.reset(p_); }
    InOutPtr(const InOutPtr &) = delete;
    InOutPtr &operator=(const InOutPtr &) = delete;
    operator T **() { return &p_; }

  private:
    std::unique_ptr<T, D> &owner_;
    T *p_;
};
template <typename T, typename D>
InOutPtr<T, D> InOut(std::unique_ptr<T, D> &owner) {
    return InOutPtr<T, D>(owner);
}

// An open file descriptor (or -1) that closes itself.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) (void)close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }
    // Closes the descriptor held and holds fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) (void)close(fd_);
        fd_ = fd;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// A glob result, released on every path and before each new run.
class Glob {
  public:
    Glob() : g_{} {}
    ~Glob() { globfree(&g_); }
    Glob(const Glob &) = delete;
    Glob &operator=(const Glob &) = delete;
    // glob(3)'s result: 0, GLOB_NOMATCH or another failure.
    int Run(const char *szPattern, int flags = 0) {
        globfree(&g_);
        g_ = {};
        return glob(szPattern, flags, nullptr, &g_);
    }
    size_t Count() const { return g_.gl_pathc; }
    const char *Path(size_t i) const { return g_.gl_pathv[i]; }

  private:
    glob_t g_;
};

}  // namespace qlibc

#pragma GCC visibility pop
