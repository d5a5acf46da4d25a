/*
 * Switches PPPoE on or off by writing the pppoe_enable key first and then running the matching
 * script, setting the key back when a step that counts fails.
 */
#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/pppoe/pppoe_internal.h"

int DRAVPPPoEServiceSet(int op) {
    if (!QLIBC_CHECK_ARG(op == 1 || op == 0, "(op == 1 || op == 0)")) return -1;
    if (op == 1) {
        // The start script reads the account as the last change left it.
        if (drav::pppoe::FinishChange() != 0) return -1;
        if (QLIBCINFOSetKeyValue("pppoe_enable", "yes") < 0) {
            (void)QLIBCINFOSetKeyValue("pppoe_enable", "no");
            return -1;
        }
        int rc = drav::pppoe::RunScript("/usr/sbin/adsl-start");
        if (rc == 0) return 0;
        (void)QLIBCINFOSetKeyValue("pppoe_enable", "no");
        // Status 19 reaches the caller unchanged; any other failure is recorded as QLIBC_E_CHILD.
        return rc == 19 ? 19 : QLIBC_FAIL(QLIBC_E_CHILD);
    }
    if (QLIBCINFOSetKeyValue("pppoe_enable", "no") < 0) {
        (void)QLIBCINFOSetKeyValue("pppoe_enable", "yes");
        return -1;
    }
    (void)drav::pppoe::RunScript("/usr/sbin/adsl-stop");  // its status tells nothing more
    return 0;
}
