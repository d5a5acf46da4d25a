// Helpers shared by the modules of the virtual-space layer status file.
#pragma once

#include <string>
#include <string_view>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_vspace.h"
#include "storage/storage_errors.h"

namespace drav::vspace {

inline constexpr const char kStatusFile[] = "/tmp/vspace_layer.status";
inline constexpr const char kLockFile[] = "/tmp/vspace_layer.lock";
inline constexpr const char kArchiveFile[] = "/etc/space/vspace_layer.conf";

// The layers in stacking order: the first lies on the space's own device.
struct Layer {
    const char *name;
    int type;
};
inline constexpr Layer kLayers[] = {
    {"HA", DRAV_VSPACE_LAYER_HA},
    {"SNAPSHOT_ORG", DRAV_VSPACE_LAYER_SNAPSHOT_ORG},
    {"FCACHE", DRAV_VSPACE_LAYER_FCACHE},
};

// The item name of a layer type bit, or NULL for a type the table lacks.
inline const char *LayerName(int type) {
    for (const Layer &l : kLayers)
        if (l.type == type) return l.name;
    return nullptr;
}

// An entry freshly parsed into a new hash: 0, or the library code of the failure.
int ParseEntry(const std::string &entry, qlibc::SzHashPtr *pHash);

// The key's line removed from the status file under the caller's exclusive
// lock; a key or file that is not there is nothing to remove. False (logged).
bool RemoveEntry(const char *szKey);

// A line of the status file split into its key (before '="') and its entry
// (after it, up to the line's last '"'); false for a line of another form.
bool SplitLine(std::string_view line, std::string *pKey, std::string *pEntry);

}  // namespace drav::vspace
