// The flash-cache library opened for one operation and closed at its end.
#pragma once

#include <source_location>

#include "core/cxx/log.h"
#include "drav_space.h"
#include "storage/vspace/flashcache_abi.h"

namespace drav::flashcache {

class Library {
  public:
    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { DRAVSpaceDlClose(handle_); }

    // The entry point, or NULL after the caller's log line.
    template <class Fn>
    Fn Get(const char *szName, std::source_location where = std::source_location::current()) {
        void *sym = DRAVSpaceDlSymGet(&handle_, DRAV_FLASHCACHE_LIBRARY, szName);
        if (sym == nullptr)
            qlibc::Log(LOG_ERR, "%s:%d Failed to dlopen [%s] of [%s]", qlibc::FileName(where),
                       qlibc::Line(where), szName, DRAV_FLASHCACHE_LIBRARY);
        return reinterpret_cast<Fn>(sym);
    }
    bool Opened() const { return handle_ != nullptr; }

  private:
    void *handle_ = nullptr;
};

inline DRAV_FLASHCACHE_KEY Key(int kind, const char *szFourth, const char *szFifth = nullptr) {
    return {kind, 0, 0, szFourth, szFifth};
}

}  // namespace drav::flashcache
