// What the AFP modules share.
#pragma once

#include <source_location>

namespace drav::afp {

inline constexpr const char kInfo[] = "/etc/dravinfo.conf";
inline constexpr const char kShareKey[] = "time_machine_share";

// The Time Machine share as DRAVAFPTimeMachineGet answers, its failure logged
// at the caller's place.
int CurrentShare(char *szShare, int cb,
                 std::source_location where = std::source_location::current());

// Logs a failed change of the Time Machine share's key at the caller's place: -1.
int KeyFailed(std::source_location where = std::source_location::current());

// Restarts Avahi, which announces the Time Machine share: 0, or -1 logged as
// KeyFailed at the caller's place.
int AnnounceAgain(std::source_location where = std::source_location::current());

}  // namespace drav::afp
