/*
 * Lists the spaces whose type is in the mask, with no other criterion.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList) {
    SPACE_FILTER filter = {};
    filter.pTypeMask = &typeMask;
    return DRAVSpaceInfoEnum(&filter, ppList);
}
