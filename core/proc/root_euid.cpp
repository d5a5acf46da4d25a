/*
 * Raises the effective uid to root for the life of an object and puts the saved one back in the
 * destructor. A failed step goes to the caller's handler, or to the log without one.
 */
#include <unistd.h>

#include <cerrno>

#include "core/cxx/euid.h"
#include "core/cxx/log.h"

namespace qlibc {

RootEuid::RootEuid(bool raise, OnFailure onFailure, std::source_location where)
    : saved_(geteuid()), onFailure_(onFailure), where_(where) {
    if (!raise || saved_ == 0) return;
    if (seteuid(0) == 0)
        raised_ = true;
    else
        Failed(EuidStep::kRaise, 0, errno);
}

RootEuid::~RootEuid() {
    if (!raised_) return;
    // Keeps the errno of the work done under the raised uid for the caller to read.
    const int e = errno;
    if (seteuid(saved_) != 0) Failed(EuidStep::kBack, saved_, errno);
    errno = e;
}

void RootEuid::Failed(EuidStep step, uid_t uid, int err) const {
    errno = err;
    if (onFailure_ != nullptr) {
        onFailure_(step, uid, err);
        return;
    }
    LogAt(where_, LOG_ERR, "Fail to seteuid(%u).", static_cast<unsigned>(uid));
}

}  // namespace qlibc
