#include "service/win/win_internal.h"

// Trusted domains are always taken into account.
int DRAVWinIsEnableTrustDomain(void) {
    return 1;
}
