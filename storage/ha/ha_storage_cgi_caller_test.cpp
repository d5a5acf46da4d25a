#include <unistd.h>

#include <cstring>
#include <string_view>

#include "core/cxx/owners.h"
#include "storage/ha/ha_internal.h"

namespace {

// The storage web programs, whose callers wait on the library's answers.
constexpr const char *kStoragePrograms[] = {
    "iscsi.cgi",        "iscsihandler.cgi",   "poolhandler.cgi",
    "sparehandler.cgi", "storagehandler.cgi", "volumehandler.cgi",
};

}  // namespace

int HAStorageCGICallerTest(void) {
    if (DRAVHAIsRunning() != 1) return 0;
    QLIBPROCINFO *raw = nullptr;
    if (QLIBCProcGetByPid(getpid(), &raw) != 0) return 0;
    const qlibc::ProcInfoPtr info(raw);
    // The kernel keeps at most 15 bytes of the command name: compare over its length.
    if (info->name[0] == '\0') return 0;
    for (const char *program : kStoragePrograms)
        if (std::string_view(program).starts_with(info->name)) return 1;
    return 0;
}
