// Owners of the C resources that the libraries and the updater hold: each is
// released once, on every path, by the call that the resource's maker names.
// A release leaves errno as it was: it runs on ways out where the caller reads
// the errno of the failure that led there.
#pragma once

#include <dirent.h>
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "core/qlibc.h"

#pragma GCC visibility push(default)

namespace qlibc {

// A pointer owned alone and handed to kRelease (whatever it returns is dropped)
// when the owner ends or is reset, never when it is null: std::unique_ptr's
// shape without <memory>, which would cost each unit that owns a C resource
// more to compile than the rest of the unit.
template <typename T, auto kRelease>
class Owner {
  public:
    using pointer = T *;
    using element_type = T;

    constexpr Owner() noexcept = default;
    constexpr Owner(std::nullptr_t) noexcept {}
    explicit Owner(T *p) noexcept : p_(p) {}
    Owner(Owner &&other) noexcept : p_(other.Take()) {}
    Owner &operator=(Owner &&other) noexcept {
        reset(other.Take());
        return *this;
    }
    Owner &operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;
    ~Owner() { reset(); }

    T *get() const noexcept { return p_; }
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *p_; }
    T *operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const Owner &owner, std::nullptr_t) noexcept {
        return owner.p_ == nullptr;
    }

    // Gives the pointer up to the caller, who releases it.
    T *release() noexcept { return Take(); }
    // Releases the pointer held and holds p instead.
    void reset(T *p = nullptr) noexcept {
        T *old = p_;
        p_ = p;
        if (old != nullptr) {
            const int saved = errno;
            (void)kRelease(old);
            errno = saved;
        }
    }

  private:
    T *Take() noexcept {
        T *p = p_;
        p_ = nullptr;
        return p;
    }
    T *p_ = nullptr;
};

using FilePtr = Owner<FILE, fclose>;
using DirPtr = Owner<DIR, closedir>;
template <typename T = char>
using MallocPtr = Owner<T, free>;
using SzListPtr = Owner<QLIBSZLIST, QLIBCSzListFree>;
using SzHashPtr = Owner<QLIBSZHASH, QLIBCSzHashFree>;
using ProcInfoPtr = Owner<QLIBPROCINFO, QLIBCProcInfoFree>;

// Lends an owned block to a call that may move it (one that takes T **, as the
// growing lists and hashes do): for the rest of the full expression the call holds
// it, then the owner takes back whatever the call left there, e.g.
// `QLIBCSzListPush(qlibc::InOut(list), sz)`. One owner is lent once in an
// expression: a second lend would find it empty, the first holding its block.
template <typename O>
class InOutPtr {
  public:
    explicit InOutPtr(O &owner) : owner_(owner), p_(owner.release()) {}
    ~InOutPtr() { owner_.reset(p_); }
    InOutPtr(const InOutPtr &) = delete;
    InOutPtr &operator=(const InOutPtr &) = delete;
    operator typename O::pointer *() { return &p_; }

  private:
    O &owner_;
    typename O::pointer p_;
};
template <typename O>
InOutPtr<O> InOut(O &owner) {
    return InOutPtr<O>(owner);
}

// A descriptor owned alone, closed when the owner ends or is reset.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // Handed on, as an opener returns it: other is left empty, errno kept.
    Fd(Fd &&other) noexcept : fd_(other.Release()) {}
    Fd &operator=(Fd &&other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }
    // Closes the descriptor held and holds fd instead (errno as open left it
    // in `fd.Reset(open(...))`).
    void Reset(int fd = -1) {
        Close();
        fd_ = fd;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    void Close() {
        if (fd_ < 0) return;
        const int saved = errno;
        (void)close(fd_);
        errno = saved;
        fd_ = -1;
    }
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
