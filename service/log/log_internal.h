// What the event-log modules share, and how a test forgets the process-wide
// text cache and time buffer between cases.
#pragma once

namespace drav::log {

inline constexpr const char kSyslogSocket[] = "/var/run/syslog";

// The category name of a log kind; "" for an unknown kind.
const char *KindName(int kind);
// The syslog priority of a level: 6, 4, 3, else -1.
int LevelPriority(int level);

}  // namespace drav::log
