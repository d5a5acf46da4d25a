#include <strings.h>

#include <cstring>
#include <string_view>
#include <vector>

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
        // Names of other lengths never compare equal: a build asks for every
        // share, so the names are measured once.
        static const std::vector<std::string_view> kMedia = [] {
            std::vector<std::string_view> names;
            for (const drav::services::BuiltinService &s : drav::services::All())
                if (s.mediaIndexed) names.emplace_back(s.name);
            return names;
        }();
        const size_t n = strlen(szName);
        for (std::string_view name : kMedia)
            if (name.size() == n && strcasecmp(szName, name.data()) == 0)
                status |= DRAV_SHARE_MEDIAINDEX;
    }
    return status;
}
