#include "service/win/win_internal.h"

// The name the configuration upgrade knows the membership query by.
int DRAVWinQuery1(char *szDomain, int cbDomain, int *pblMember, int *pblSambaEnabled) {
    return WINIQuery1(szDomain, cbDomain, pblMember, pblSambaEnabled);
}
