/*
 * Rebuilds the group cache as its layout in kGroupCache describes.
 */
#include "share/group/group_internal.h"

int DRAVGroupDBRebuild(void) {
    return drav::account::Rebuild(drav::group::kGroupCache);
}
