/*
 * Stores the home share's bin switch: 1 is "yes", anything else "no".
 */
#include "core/qlibc.h"
#include "drav_share.h"

int HomeShareRecycleStatusSet(int on) {
    return QLIBCINFOSetKeyValue("enable_homeshare_recyclebin", on == 1 ? "yes" : "no");
}
