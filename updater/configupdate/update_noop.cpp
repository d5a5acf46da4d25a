/*
 * Changes nothing and returns 0, so its caller sees success.
 */
#include "updater/configupdate/configupdate.h"

int UpdateNoop(void) {
    return 0;
}
