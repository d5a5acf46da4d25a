#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureSerializedListFree(ENCLOSURE_LIST *pSerialized) {
    // Only a block laid out as the serializer makes it is one heap block.
    if (!EnclosureSerializedListIsValid(pSerialized)) return -1;
    free(pSerialized);
    return 0;
}
