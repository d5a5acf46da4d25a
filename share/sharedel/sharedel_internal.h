// What the share deletion's modules share: the plug-in run of one deletion and
// the deletion with its database step given.
#pragma once

#include "core/cxx/log.h"
#include "core/qlibc.h"
#include "drav_share.h"

// The plug-in run of one deletion (module "share", event "share_delete").
struct DRAV_SHARE_DELETE_PLUGIN_CTX {
    QLIBPLUGIN plugin;     // its first word is the initialised flag
    int *pCoreErrors;      // the multi-result's own item array
    int result;            // 0 for PRE, the deletion's result for POST
    int nShares;           // number of names
    DRAVSHARE **ppShares;  // one per name, NULL where the name was NULL or empty
    int cleanData;         // the caller's flag
};

// Sets the run's arguments anew and runs the plug-ins with type 4 (PRE) or 5
// (POST): 0 or -1.
int ShareDeletePluginRun(int type, DRAV_SHARE_DELETE_PLUGIN_CTX *pCtx);
