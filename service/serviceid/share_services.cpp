/*
 * Gathers the service, AFP, WINI and WINS calls in one table of function pointers and hands out a
 * reference to it.
 */
#include "drav/share_services.h"

namespace drav::services {

const ShareCalls &ForShares() {
    // A constant with static storage, so the returned reference stays valid for the whole run and
    // needs no set-up call.
    static constexpr ShareCalls kCalls = {
        .logSet1 = DRAVLogSet1,
        .serviceIdGet = DRAVServiceIdGet,
        .serviceLinkRemove = DRAVServiceLinkRemove,
        .serviceShareUpdate = DRAVServiceShareUpdate,
        .serviceHomePathCheck = DRAVServiceHomePathCheck,
        .serviceHomeCheckResultFree = DRAVServiceHomeCheckResultFree,
        .fileServiceReload = DRAVFileServiceReload,
        .afpTimeMachineSet = DRAVAFPTimeMachineSet,
        .afpTimeMachineDel = DRAVAFPTimeMachineDel,
        .winiQuery1 = WINIQuery1,
        .winsDbCheckDomainUserExist = DRAVWinsDbCheckDomainUserExist,
        .winsBdbIsNeedToRebuild = DRAVWinsBdbIsNeedToRebuild,
    };
    return kCalls;
}

}  // namespace drav::services
