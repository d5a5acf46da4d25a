/*
 * Hands the name and the IsUSBShare test to NamedShareIs.
 */
#include "share/sharedb/sharedb_internal.h"

int BlShareIsUSB(const char *szName) {
    return drav::sharedb::NamedShareIs(szName, drav::sharedb::IsUSBShare);
}
