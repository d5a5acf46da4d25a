/*
 * Hands the name and the IsSATAShare test to NamedShareIs.
 */
#include "share/sharedb/sharedb_internal.h"

int BlShareIsSATA(const char *szName) {
    return drav::sharedb::NamedShareIs(szName, drav::sharedb::IsSATAShare);
}
