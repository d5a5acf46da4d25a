/*
 * Carries out one action on the services chosen by a bit mask, under an exclusive lock, and tells
 * plug-ins before and after when info is given. Change flags in info first widen the mask; RunRows
 * then walks the row table and gathers the result bits. The PRE plug-ins run with the lock held,
 * the POST ones after its release.
 */
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/netsvc/netsvc_internal.h"

namespace {

// Ties one change flag to the row bits it adds to the mask.
struct Widening {
    int flag;
    unsigned mask;
};
// What a changed address, host name or MTU asks of the daemons.
constexpr Widening kWidenings[] = {{DRAV_NETSVC_ADDRESS_CHANGED, DRAV_NETSVC_ON_ADDRESS},
                                   {DRAV_NETSVC_HOSTNAME_CHANGED, DRAV_NETSVC_ON_HOSTNAME},
                                   {DRAV_NETSVC_MTU_CHANGED, DRAV_NETSVC_ON_MTU}};

// The table ends at a row whose bit is 0. A row marked withoutDb is passed over as soon as the
// mask holds any bit of the database group.
unsigned RunRows(unsigned mask, int action) {
    unsigned result = 0;
    bool db = (mask & drav::netsvc::kDatabaseGroup) != 0;
    for (const drav::netsvc::Row *row = drav::netsvc::kRows; row->bit != 0; ++row) {
        if ((mask & row->bit) == 0 || (row->withoutDb && db)) continue;
        result |= row->run(*row, action);
    }
    return result;
}

// RESULT is 0 before the rows have run and their gathered bits, or -1, afterwards. The chain ends
// at the first argument that cannot be set.
bool SetArgs(QLIBPLUGIN *pPlugin, int flags, int action, int result) {
    return QLIBPluginSetArgInt(pPlugin, "SERVICE_IP_CHANGE",
                               (flags & DRAV_NETSVC_ADDRESS_CHANGED) != 0 ? 1 : 0) == 0 &&
           QLIBPluginSetArgInt(pPlugin, "SERVICE_HOSTNAME_CHANGE",
                               (flags & DRAV_NETSVC_HOSTNAME_CHANGED) != 0 ? 1 : 0) == 0 &&
           QLIBPluginSetArgInt(pPlugin, "SERVICE_MTU_CHANGE",
                               (flags & DRAV_NETSVC_MTU_CHANGED) != 0 ? 1 : 0) == 0 &&
           QLIBPluginSetArgInt(pPlugin, "SERVICE_DAEMON_ACTION", action) == 0 &&
           QLIBPluginSetArgInt(pPlugin, "RESULT", result) == 0;
}

}  // namespace

int QLIBNetService(unsigned int mask, int action, DRAV_NET_SERVICE_INFO *info) {
    // An empty mask is accepted when change flags are present, since they can add bits to it
    // below.
    if (mask == 0 && (info == nullptr || info->infoFlags == 0)) {
        QLIBC_LOG_OP(LOG_ERR, "QLIBNetService", ":  bad parameter");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    qlibc::NamedLock lock(qlibc::kSrvMgrLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) {
        QLIBC_LOG_OP(LOG_ERR, "QLIBNetService", ": lock failed");
        return -1;
    }
    int result = 0;
    QLIBPLUGIN plugin = {};
    bool plugins = false;
    const int flags = info != nullptr ? info->infoFlags : 0;
    if (info != nullptr) {
        // A failed init sets -1 and so keeps the rows from running, whereas a failed PRE step is
        // only logged and the rows still run.
        plugins = QLIBPluginInit("service", "service", &plugin) == 0;
        if (!plugins) {
            QLIBC_LOG(LOG_ERR, "Fail to do plugin init" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            result = -1;
        } else if (!SetArgs(&plugin, flags, action, 0) ||
                   QLIBPluginAction(QLIBPLUGIN_ACTION_PRE, &plugin) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to execute service plugin (PRE)");
        }
        for (const Widening &w : kWidenings)
            if ((flags & w.flag) != 0) mask |= w.mask;
    }
    if (result == 0) result = static_cast<int>(RunRows(mask, action));
    (void)lock.Release();
    if (plugins) {
        // The plug-ins must not change what the caller finds in the error state.
        const qlibc::SavedErr before;
        if (!SetArgs(&plugin, flags, action, result) ||
            QLIBPluginAction(QLIBPLUGIN_ACTION_POST, &plugin) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to execute service plugin (POST)");
        if (QLIBPluginExit(&plugin) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to do plugin exit" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        before.Restore();
    }
    return result;
}
