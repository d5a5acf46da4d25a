// The two step tables. A row joins its table when its step is built; their
// order is the order of execution.
#include "updater/configupdate/configupdate.h"

const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable1[] = {
    {0, nullptr, UPDT_CONFIG_EVENT_ALL},
};

const UPDT_CONFIG_UPDATE_ENTRY g_updtConfigTable2[] = {
    {0, UpdateNoop, UPDT_CONFIG_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_CONFIG_EVENT_ALL},
};
