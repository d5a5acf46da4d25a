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
    // Names of other lengths never compare equal: a build asks for every
    // share, so the names are measured once.
    struct Names {
        std::vector<std::string_view> media;
        std::vector<bool> byNameOfLength;  // a service found by a name of that length
    };
    static const Names kNames = [] {
        Names names;
        for (const drav::services::BuiltinService &s : drav::services::All()) {
            const std::string_view name(s.name);
            if (s.mediaIndexed) names.media.push_back(name);
            if (!s.foundByName) continue;
            if (names.byNameOfLength.size() <= name.size())
                names.byNameOfLength.resize(name.size() + 1);
            names.byNameOfLength[name.size()] = true;
        }
        return names;
    }();
    const size_t n = szName != nullptr ? strlen(szName) : 0;
    // A name no service is found by is asked of none; a missing or empty one
    // is refused there, and the refusal recorded.
    if ((n == 0 || (n < kNames.byNameOfLength.size() && kNames.byNameOfLength[n])) &&
        drav::services::ForShares().serviceIdGet(szName) > 0)
        status |= DRAV_SHARE_SERVICE;
    if (szName != nullptr) {
        for (std::string_view name : kNames.media)
            if (name.size() == n && strcasecmp(szName, name.data()) == 0)
                status |= DRAV_SHARE_MEDIAINDEX;
    }
    return status;
}
