// What the indexing queue modules share.
#pragma once

#include <source_location>
#include <string>

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::index {

inline constexpr const char kMediaQueue[] = "/var/spool/drav_indexing_queue";
inline constexpr const char kMediaQueueTmp[] = "/var/spool/drav_indexing_queue.tmp";
inline constexpr const char kDaemonPid[] = "/var/run/dravindexd.pid";
inline constexpr const char kTimestamp[] = "/tmp/dravindex.timestamp";
inline constexpr const char kFIndexSocket[] = "/tmp/fileindexd.sck";

// False, with 0x0D00 recorded at the caller's place, when a path (NULL is
// fine) holds a line end: a queue line would otherwise carry a second command.
bool PathsFitALine(const char *szPath, const char *szSecondPath,
                   std::source_location where = std::source_location::current());

// Whether a line of the file (or of its companion) ends in the text, caseless:
// a request already queued.
bool QueuedAlready(const char *szFile, const std::string &tail);

// The working directory joined with a relative path ("./" dropped), or the
// path itself.
std::string Joined(const char *szPath);

}  // namespace drav::index
