/*
 * Keeps the working table of images and a state array beside it, where row i of one belongs to row
 * i of the other. Loading fills the rows from a constant template and zeroes the states.
 */
#include <cstring>

#include "updater/boot/boot.h"

namespace {

// The slot "vendor" takes the file "vender": the difference is the table's own.
const PATCHINFO kTemplate[UPDT_IMAGE_COUNT] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.gz", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vender", 0, 0, 0, 0, 0, 0, 0},
    {"grub_cksum.drav", "grub_cksum.drav", 0, 0, 0, 0, 0, 0, 1},
    {"hda1.tgz", "hda1.tgz", 0, 0, 0, 0, 0, 0, 0},
    {"updater", "updater", 0, 0, 0, 0, 0, 0, 0},
    {"VERSION", "VERSION", 0, 0, 0, 0, 0, 0, 0},
    {UPDT_CHECKSUM_FILE, UPDT_CHECKSUM_FILE, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

PATCHINFO g_patchInfo[UPDT_IMAGE_COUNT];
int g_patchInfoCount = 0;
UPDT_IMAGE_STATE g_imageState[UPDT_IMAGE_COUNT];

// Until this runs the count is 0, so loops over the table do nothing. A later call discards
// whatever was set in rows and states.
void UPDTImageTableLoad(void) {
    memcpy(g_patchInfo, kTemplate, sizeof(kTemplate));
    g_patchInfoCount = UPDT_IMAGE_COUNT;
    memset(g_imageState, 0, sizeof(g_imageState));
}
