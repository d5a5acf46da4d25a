// State and helpers shared by the modules of the HA library access.
#pragma once

#include "core/cxx/library.h"
#include "core/cxx/log.h"
#include "drav_ha.h"

namespace drav::ha {

inline constexpr const char kLibPath[] = "/usr/drav/dravha/lib/libdravha.so";

// The priority of the storage web programs while they wait on the library:
// nice -15 and the real-time I/O class at level 0.
inline constexpr int kRaisedNice = -15;
inline constexpr int kRaisedIOPrio = 0x2000;
// The "which" of the I/O priority calls that names one process (IOPRIO_WHO_PROCESS).
inline constexpr int kIOPrioWhoProcess = 1;

// The open library (empty while closed) and the references held on it; plain
// process-wide state for one thread.
extern qlibc::Library g_library;
extern int g_handleRef;

// The raised priority for the life of a proxy call, when the caller is a storage
// web program and its own priority could be read; the old one comes back after.
class RaisedPriority {
  public:
    RaisedPriority() {
        raised_ = HAStorageCGICallerTest() == 1 && DRAVHAGetPriority(&nice_, &ioPrio_) == 1;
        if (raised_) DRAVHASetPriority(kRaisedNice, kRaisedIOPrio);
    }
    ~RaisedPriority() {
        if (raised_) DRAVHASetPriority(nice_, ioPrio_);
    }
    RaisedPriority(const RaisedPriority &) = delete;
    RaisedPriority &operator=(const RaisedPriority &) = delete;

  private:
    bool raised_ = false;
    int nice_ = 0;
    int ioPrio_ = 0;
};

// One reference on the library, taken by a successful entry-point lookup and
// dropped when the call is over.
class LibReference {
  public:
    explicit LibReference(bool held) : held_(held) {}
    ~LibReference() {
        if (held_) DRAVHADlClose();
    }
    LibReference(const LibReference &) = delete;
    LibReference &operator=(const LibReference &) = delete;

  private:
    bool held_;
};

// The body of every proxy: the entry point called by name with the proxy's own
// arguments, or the proxy's missing value when HA does not run or the library or
// the entry point is missing. The priority is restored after the reference is
// dropped, on every way out.
template <class R, class... Args>
R CallEntry(const char *szName, R missing, Args... args) {
    RaisedPriority priority;
    void *fp = nullptr;
    LibReference reference(DRAVHADlGetFP(szName, &fp) == 0);
    if (fp == nullptr) return missing;
    return reinterpret_cast<R (*)(Args...)>(fp)(args...);
}

}  // namespace drav::ha
