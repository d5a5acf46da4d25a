// A shared library opened at run time and its named entry points: one owner of
// the loader's handle, closed when the owner ends.
#pragma once

#include <dlfcn.h>

#include "core/cxx/function_ref.h"

#pragma GCC visibility push(default)

namespace qlibc {

class Library {
  public:
    // The loader's text of a failure (dlerror), for the caller's log line.
    using OnFail = FunctionRef<void(const char *szLoaderText)>;

    Library() = default;
    // Opens the library at szPath with dlopen(flags); when it cannot be opened the
    // owner stays empty (Opened() false) after onFail. Records nothing: the caller
    // logs and records what its operation says.
    Library(const char *szPath, int flags, const OnFail &onFail = {});
    // Takes over a handle dlopen gave (nullptr: empty).
    static Library Adopt(void *handle);
    Library(Library &&other) noexcept;
    Library &operator=(Library &&other) noexcept;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { Close(); }

    bool Opened() const { return handle_ != nullptr; }

    // The address of the named entry point: true with *ppSymbol set when the
    // library (or one it loaded) defines it, a symbol whose value is NULL
    // included; false with *ppSymbol untouched after onFail when it does not, or
    // when the owner is empty. Records nothing.
    bool Find(const char *szName, void **ppSymbol, const OnFail &onFail = {}) const;
    // The same as a typed function pointer.
    template <class Fn>
    bool Get(const char *szName, Fn *pFn, const OnFail &onFail = {}) const {
        void *symbol = nullptr;
        if (!Find(szName, &symbol, onFail)) return false;
        *pFn = reinterpret_cast<Fn>(symbol);
        return true;
    }

    // Closes the library now (dlclose); an empty owner stays empty.
    void Close();
    // Hands the handle on without closing it; the owner is empty afterwards.
    void *Release();

  private:
    void *handle_ = nullptr;
};

}  // namespace qlibc

#pragma GCC visibility pop
