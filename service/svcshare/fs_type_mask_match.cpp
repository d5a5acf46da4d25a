#include "service/svcshare/svcshare_internal.h"

int DRAVFSTypeMaskMatch(int type, int mask) {
    if (mask == 0) return 0;
    // An id the mask cannot name (ISO 9660, UDF, unknown) counts as excluded.
    if (type < 0 || type > 6) return -1;
    return (mask >> type) & 1;
}
