/*
 * Turns a run code into its text: the code is the index, so an entry's position is its meaning.
 * When a run ends with a code, UPDTRunRoad writes it negated to the progress file, and a reader
 * drops the sign before looking it up here: -16 leads to index 16, "error_bootmedia_space".
 * Several codes share one text, so a text can't be turned back into a code. The header's extern
 * declaration has to be seen here, because a const array at namespace scope would otherwise have
 * internal linkage and other files could not link to it.
 */
#include "updater/updater.h"

// The fixed size rejects a surplus entry but not a lacking one: taking a line out shifts the later
// texts to the wrong codes and pads the end with null.
const char *const g_updtResultNames[52] = {
    "upgrade_success",                      // 0
    "error_dirop",                          // 1
    "error_dirop",                          // 2
    "error_dirop",                          // 3
    "error_bootmediaop",                    // 4
    "error_bootmediaop",                    // 5
    "error_read_ver",                       // 6
    "error_read_patch_ver",                 // 7
    "error_read_mod",                       // 8
    "error_read_patch_mod",                 // 9
    "error_version",                        // 10
    "error_model",                          // 11
    "error_company",                        // 12
    "error_patch",                          // 13
    "error_update_unknown",                 // 14
    "error_bkp_bootmedia",                  // 15
    "error_bootmedia_space",                // 16
    "error_update_unknown",                 // 17
    "error_bootmediaop",                    // 18
    "error_bootmediaop",                    // 19
    "error_update_unknown",                 // 20
    "error_update_unknown",                 // 21
    "error_update_unknown",                 // 22
    "error_memory",                         // 23
    "error_reboot",                         // 24
    "error_ha_remote",                      // 25
    "error_patch",                          // 26
    "error_update_unknown",                 // 27
    "error_update_unknown",                 // 28
    "error_update_unknown",                 // 29
    "error_update_unknown",                 // 30
    "error_update_unknown",                 // 31
    "error_mkfs",                           // 32
    "error_patch",                          // 33
    "error_mkfs",                           // 34
    "error_mkfs",                           // 35
    "error_update_unknown",                 // 36
    "error_update_unknown",                 // 37
    "error_update_unknown",                 // 38
    "error_update_unknown",                 // 39
    "error_update_unknown",                 // 40
    "error_apply_lock",                     // 41
    "error_update_unknown",                 // 42
    "error_update_unknown",                 // 43
    "error_update_unknown",                 // 44
    "error_update_unknown",                 // 45
    "error_download",                       // 46
    "error_update_unknown",                 // 47
    "error_upgrade_local_volume_abnormal",  // 48
    "error_ha_is_not_healthy",              // 49
    "error_update_unknown",                 // 50
    nullptr,
};
