// The door from the share family to the services above it: what a change of a
// share tells the services (the file services, Time Machine, the services'
// links and shares, the event log) and what the accounts ask of the Windows
// domain. Declared here, below both families, and filled by the service family
// (service/serviceid/share_services.cpp) with its C API, so that no share
// module calls the service family by name.
#pragma once

#include "drav_service.h"

namespace drav::services {

struct ShareCalls {
    int (*logSet1)(int kind, int level, unsigned long ulEventId, const char *szArg1,
                   const char *szArg2, const char *szArg3, const char *szArg4);
    SERV_SHARE_ID (*serviceIdGet)(const char *szShareName);
    int (*serviceLinkRemove)(SERV_SHARE_ID id);
    int (*serviceShareUpdate)(const char *szOldName, const char *szNewName,
                              const char *szSharePath);
    int (*serviceHomePathCheck)(const char *szPath, int checkService, int checkUser,
                                DRAV_SERVICE_HOME_CHECK_RESULT **ppResult);
    void (*serviceHomeCheckResultFree)(DRAV_SERVICE_HOME_CHECK_RESULT *p);
    int (*fileServiceReload)(void);
    int (*afpTimeMachineSet)(const char *szOld, const char *szNew);
    int (*afpTimeMachineDel)(const char *szShareName);
    int (*winiQuery1)(char *szDomain, int cbDomain, int *pblMember, int *pblSambaEnabled);
    int (*winsDbCheckDomainUserExist)(struct sqlite3 *pDomainDb, const char *szName,
                                      char *szRealName, int cbRealName);
    int (*winsBdbIsNeedToRebuild)(QLIBBDB *pDb);
};

// The service family's calls, each the C function of its name.
const ShareCalls &ForShares();

}  // namespace drav::services
