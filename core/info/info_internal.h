// State and helpers shared by the system-information modules.
#pragma once

#include <string>

#include "core/cxx/caches.h"
#include "core/cxx/log.h"

namespace qlibc::info {

inline constexpr const char *kInfoFile = "/etc/dravinfo.conf";
inline constexpr const char *kDefaultsFile = "/etc.defaults/dravinfo.conf";

// Per-process answers, filled on first use and never refreshed.
struct YesCache {
    bool filled;
    int value;
};
extern YesCache g_supportRaid;
extern YesCache g_supportRaidGroup;
extern int g_supportSas;  // -1 until known

// Asks "/bin/get_key_value" for a key of the defaults file, once per cache: 1 when
// the first 7 bytes of its answer begin with "yes" in any case, else 0.
int AskDefaultsOnce(YesCache *cache, const char *szKey);

// The copy file "/tmp/<key>" of a key: false (0x0D00 recorded and logged) for a
// key that would name another place, or a path longer than the 64 bytes it gets.
bool TmpCopyPath(const char *szKey, std::string *path);

}  // namespace qlibc::info
