#include "core/cxx/library.h"

#include <utility>

namespace qlibc {
namespace {

// The loader's text of the last failure; never NULL, so a hook can print it.
const char *LoaderText() {
    const char *sz = dlerror();
    return sz != nullptr ? sz : "unknown loader error";
}

}  // namespace

Library::Library(const char *szPath, int flags, const OnFail &onFail) {
    (void)dlerror();
    handle_ = szPath != nullptr ? dlopen(szPath, flags) : nullptr;
    if (handle_ == nullptr && onFail) onFail(szPath != nullptr ? LoaderText() : "no library path");
}

Library Library::Adopt(void *handle) {
    Library library;
    library.handle_ = handle;
    return library;
}

Library::Library(Library &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library &Library::operator=(Library &&other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

bool Library::Find(const char *szName, void **ppSymbol, const OnFail &onFail) const {
    if (handle_ == nullptr || szName == nullptr) {
        if (onFail) onFail(handle_ == nullptr ? "no library open" : "no entry point name");
        return false;
    }
    // A NULL address is a defined symbol's value too: only the loader's error
    // state tells a missing one.
    (void)dlerror();
    void *symbol = dlsym(handle_, szName);
    if (const char *szErr = dlerror(); szErr != nullptr) {
        if (onFail) onFail(szErr);
        return false;
    }
    *ppSymbol = symbol;
    return true;
}

void Library::Close() {
    if (handle_ != nullptr) (void)dlclose(handle_);
    handle_ = nullptr;
}

void *Library::Release() {
    return std::exchange(handle_, nullptr);
}

}  // namespace qlibc
