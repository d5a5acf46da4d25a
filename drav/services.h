// The built-in services, one row each: the one description that the service
// identifiers, the services' settings and the share-name classes all read.
// The rows are in service/serviceid/service_table.cpp; this header stands
// here, beside the library's other shared descriptions, so that the share
// family reads them without including the service family.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "drav_service.h"

namespace drav::services {

struct BuiltinService {
    SERV_SHARE_ID id;
    const char *name;       // the service's share name
    const char *linkPath;   // its link under "/var/services"
    const char *enableKey;  // its key of "/etc/dravinfo.conf"; empty for the spool
    int shareType;          // DRAV_SERVICE_INFO.shareType
    int flag;               // DRAV_SERVICE_INFO.flag
    int volumeKindMask;     // DRAV_VOLUME_* kinds it may live on
    // Its settings say supported whatever the model's keys say (the keys
    // alone answer DRAVServiceIsSupported).
    bool alwaysSupported = false;
    bool foundByName = false;  // DRAVServiceIdGet finds it by its share name
    // The model's capability keys that support the service (any one "yes").
    const char *supportKeys[3] = {};
    // For the share-name classes, which ask their own keys: the one key this
    // row stands for (its bit of ShareServiceSupportGet, 0 for none) and the
    // bits any one of which makes the row's name a service share's name.
    int shareBit = 0;
    const char *shareKey = nullptr;
    int shareBits = 0;
    // Its share is indexed for media from the start (DRAV_SHARE_MEDIAINDEX).
    bool mediaIndexed = false;
};

// The rows in the order of their ids, 1 to kCount.
inline constexpr size_t kCount = 11;
std::span<const BuiltinService> All();
// The row of an id, or nullptr.
const BuiltinService *ById(SERV_SHARE_ID id);
// The row whose link under "/var/services" has the name, compared
// case-sensitively ("printer" for the spool), or nullptr.
const BuiltinService *ByLinkName(std::string_view name);

}  // namespace drav::services
