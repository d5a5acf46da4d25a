// What the two replication watch-list modules share: the tools and the flag
// that tells an encrypted share.
#pragma once

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::s2s {

inline constexpr const char kRmWatched[] = "/usr/drav/bin/s2s_rmWatchedShare";
inline constexpr const char kAddWatched[] = "/usr/drav/bin/s2s_addWatchedShare";
inline constexpr const char kSyncRealtime[] = "/usr/drav/bin/s2s_syncShareRealtimeTask";

// Replication exists on this model ("support_s2s" of the factory defaults).
bool Supported();

inline const char *EncryptedFlag(const DRAVSHARE *pShare) {
    return (pShare->status & DRAV_SHARE_ENCRYPTED) != 0 ? "1" : "0";
}

// The removal tool for one share whose data lies at szPath; the last argument
// says whether the share itself goes ("1") or only its place in the list ("0").
// False when it cannot be run (the caller logs); its exit status is not looked at.
bool RemoveWatched(const DRAVSHARE *pShare, const char *szPath, const char *szGone);

}  // namespace drav::s2s
