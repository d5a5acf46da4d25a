// Helpers shared by the analysis modules.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/qlibc.h"
#include "updater/analysis/analysis.h"

namespace updt {

inline constexpr const char kRootMount[] = "/tmpRoot";

// One key of a version file into a buffer of the given size; a missing key and
// a value that does not fit are both unreadable.
inline bool ReadKey(const char *szFile, const char *szKey, char *szValue, int cbValue) {
    return QLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, 0) > 0;
}

// One key of a version file, the buffer it is read into and the text logged
// when it cannot be read.
struct KeyField {
    const char *key;
    char *buf;
    int cb;
    const char *failure;
};

// The first of the keys that cannot be read, or NULL when all were read.
template <size_t N>
const KeyField *FirstUnreadable(const char *szFile, const KeyField (&keys)[N]) {
    for (const auto &k : keys)
        if (!ReadKey(szFile, k.key, k.buf, k.cb)) return &k;
    return nullptr;
}

// Mounts the system partition of the disk on "/tmpRoot": 0, or 5 after its log line.
int MountDiskSystem();

inline int32_t Decimal(const char *sz) {
    return static_cast<int32_t>(strtol(sz, nullptr, 10));
}

// minorversion modulo 100 plus majorversion times 100: 4.0 is 400.
inline int32_t VersionOf(int32_t major, int32_t minor) {
    return minor % 100 + major * 100;
}

// A usable version has a build number and a release of at least 1.0.
inline bool VersionValid(int32_t buildnumber, int32_t version) {
    return buildnumber != 0 && version > 99;
}

}  // namespace updt
