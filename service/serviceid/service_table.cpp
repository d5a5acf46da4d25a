/*
 * Holds the fixed table of built-in services, one row each, and the lookups over it.
 * DRAVServiceIdGet walks the rows to turn a share name into an id, and DRAVServiceIsSupported
 * fetches a row by id to read its capability keys. Callers get views of or pointers to the same
 * constant rows, which live as long as the program and are not to be freed. The static_assert
 * makes the build fail when a row is added or removed without a matching change to kCount.
 */
#include "core/cxx/paths.h"
#include "drav/services.h"

#include <iterator>

namespace drav::services {
namespace {

// The "support..." keys of photo and music differ between the service's own
// support and the share-name classes: both are kept, each in its column.
// clang-format off
constexpr BuiltinService kServices[] = {
    {.id = 1, .name = "web", .linkPath = "/var/services/web", .enableKey = "runweb",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"supportweb"}, .shareBit = 0x1, .shareKey = "supportweb", .shareBits = 0x1},
    {.id = 2, .name = "photo", .linkPath = "/var/services/photo", .enableKey = "runphoto",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"supportphoto", "supportmediaservice"},
     .shareBit = 0x2, .shareKey = "supportphoto", .shareBits = 0x2, .mediaIndexed = true},
    {.id = 3, .name = "NetBackup", .linkPath = "/var/services/NetBackup", .enableKey = "runnetbkp",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"netbkp"}, .shareBit = 0x8, .shareKey = "netbkp", .shareBits = 0x8},
    {.id = 4, .name = "download", .linkPath = "/var/services/download",
     .enableKey = "download_enabled", .shareType = 0, .flag = 1, .volumeKindMask = 13,
     .supportKeys = {"support_download"}},
    {.id = 5, .name = "video", .linkPath = "/var/services/video", .enableKey = "runmediaservice",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"supportmediaservice"},
     .shareBit = 0x4, .shareKey = "supportmediaservice", .shareBits = 0x4, .mediaIndexed = true},
    {.id = 6, .name = "music", .linkPath = "/var/services/music", .enableKey = "runmediaservice",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"supportmediaservice", "support_audio", "supportitunes"},
     .shareBit = 0x20, .shareKey = "supportitunes", .shareBits = 0x4 | 0x20, .mediaIndexed = true},
    {.id = 7, .name = "mysql", .linkPath = "/var/services/mysql", .enableKey = "runmysql",
     .shareType = 2, .flag = 1, .volumeKindMask = 1, .supportKeys = {"supportmysql"}},
    {.id = 8, .name = "spool", .linkPath = "/var/services/printer", .enableKey = "",
     .shareType = 0, .flag = 0, .volumeKindMask = 1, .alwaysSupported = true},
    {.id = 9, .name = "vigilox", .linkPath = "/var/services/vigilox", .enableKey = "runvigilox",
     .shareType = 1, .flag = 1, .volumeKindMask = 1, .foundByName = true,
     .supportKeys = {"supportvigilox"},
     .shareBit = 0x10, .shareKey = "supportvigilox", .shareBits = 0x10},
    // "homes" has no capability key, so its name never finds it.
    {.id = 10, .name = "homes", .linkPath = "/var/services/homes", .enableKey = "userHomeEnable",
     .shareType = 1, .flag = 0, .volumeKindMask = 1, .alwaysSupported = true,
     .foundByName = true, .mediaIndexed = true},
    {.id = 11, .name = "pgsql", .linkPath = "/var/services/pgsql", .enableKey = "runpgsql",
     .shareType = 2, .flag = 1, .volumeKindMask = 1, .alwaysSupported = true},
};
// clang-format on
static_assert(std::size(kServices) == kCount);

}  // namespace

// The span covers the rows in table order, including those not marked foundByName, so a caller
// that searches by name has to test that flag itself.
std::span<const BuiltinService> All() {
    return kServices;
}

// Compares the id field rather than using the id as an index, so the order of the rows does not
// matter. An id without a row, such as the 0 that DRAVServiceIdGet returns for no match, gives
// null, which callers must test.
const BuiltinService *ById(SERV_SHARE_ID id) {
    for (const BuiltinService &s : kServices)
        if (s.id == id) return &s;
    return nullptr;
}

const BuiltinService *ByLinkName(std::string_view name) {
    for (const BuiltinService &s : kServices) {
        // Matches the name taken from the link path, not the row's own name field. The two can
        // differ: row 8 is named "spool" but its path is "/var/services/printer". Case counts
        // here, unlike in DRAVServiceIdGet.
        if (qlibc::CutLast(s.linkPath).name == name) return &s;
    }
    return nullptr;
}

}  // namespace drav::services
