#include <strings.h>

#include <cstring>

#include "drav/services.h"
#include "drav/share_services.h"
#include "share/share/share_internal.h"

unsigned int DRAVShareDefaultStatusGet(const char *szName) {
    return drav::share::DefaultStatusOf(szName, QLIBCINFODefaultIsYes("support_usb_volume") == 1);
}

unsigned int drav::share::DefaultStatusOf(const char *szName, bool usbVolumes) {
    unsigned int status = 0;
    if (usbVolumes) status |= DRAV_SHARE_EDIT_ACL;
    if (drav::services::ForShares().serviceIdGet(szName) > 0) status |= DRAV_SHARE_SERVICE;
    if (szName != nullptr) {
        // Names of other lengths never compare equal: a build asks for every share.
        const size_t n = strlen(szName);
        for (const drav::services::BuiltinService &s : drav::services::All())
            if (s.mediaIndexed && strlen(s.name) == n && strcasecmp(szName, s.name) == 0)
                status |= DRAV_SHARE_MEDIAINDEX;
    }
    return status;
}
