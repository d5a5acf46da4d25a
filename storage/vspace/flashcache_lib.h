// The flash-cache library opened for one operation and closed at its end.
#pragma once

#include <source_location>

#include "core/cxx/library.h"
#include "core/cxx/log.h"
#include "drav_space.h"
#include "storage/vspace/flashcache_abi.h"

namespace drav::flashcache {

// The entry point of the library, which it opens first when it is not open
// (kept mapped after the close): NULL after the log line with 0x0900 recorded when
// the library cannot be opened (one opened here is closed again), 0x8000 when it
// lacks the entry point. DRAVSpaceDlSymGet is this on a caller's handle.
void *LibrarySymbol(qlibc::Library *pLibrary, const char *szLibrary, const char *szSymbol);

class Library {
  public:
    // The entry point, or NULL after the caller's log line.
    template <class Fn>
    Fn Get(const char *szName, std::source_location where = std::source_location::current()) {
        void *sym = LibrarySymbol(&library_, DRAV_FLASHCACHE_LIBRARY, szName);
        if (sym == nullptr)
            qlibc::LogAt(where, LOG_ERR, "Failed to dlopen [%s] of [%s]", szName,
                         DRAV_FLASHCACHE_LIBRARY);
        return reinterpret_cast<Fn>(sym);
    }
    bool Opened() const { return library_.Opened(); }

  private:
    qlibc::Library library_;
};

inline DRAV_FLASHCACHE_KEY Key(int kind, const char *szFourth, const char *szFifth = nullptr) {
    return {kind, 0, 0, szFourth, szFifth};
}

}  // namespace drav::flashcache
