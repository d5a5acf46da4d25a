#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cxx/file.h"
#include "core/cxx/fs.h"
#include "core/cxx/log.h"
#include "service/pppoe/pppoe_internal.h"

namespace drav::pppoe {

namespace {

// A file already in its place (the other caller that finished the change moved it)
// is no failure.
bool Moved(const char *szFrom, const char *szTo) {
    return rename(szFrom, szTo) == 0 || errno == ENOENT;
}

}  // namespace

int FinishChange() {
    if (!qlibc::Exists(kConfNext)) return 0;
    // The secrets first: while pppoe.conf.new stands the change counts as made.
    if (!Moved(kSecretsNext, kSecrets) || !Moved(kConfNext, kConf)) {
        QLIBC_LOG_OP_SP(LOG_ERR, kModule, " Failed to move PPPoE setting into place (%s)",
                        strerror(errno));
        return QLIBC_FAIL(QLIBC_E_RENAME);
    }
    qlibc::file::SyncDir(kDir);
    return 0;
}

}  // namespace drav::pppoe
