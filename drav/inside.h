// The one door from the tests into the system library's inside: the calls a
// test makes that no caller of the C API may, exported beside the C API and
// declared nowhere else. A family whose test needs its inside adds it here,
// not to its internal header; core/cxx/caches.h is the core's door.
#pragma once

#include "core/qlibc.h"
#include "drav_scheduler.h"
#include "drav_share.h"

#pragma GCC visibility push(default)

namespace drav::power {
// Forgets the model's answers read so far.
void ResetModelCache();
}  // namespace drav::power

namespace drav::net {
// Frees the counter records of the interface listing and empties its VLAN table.
void ResetState();
}  // namespace drav::net

namespace drav::log {
// Frees the text cache and clears the time buffer.
void ResetCaches();
}  // namespace drav::log

namespace drav::sched {
inline constexpr int kMaxBackends = 16;
// The registered record of a back-end id (the first in index order), or NULL;
// the registry is set up first.
const DRAV_SCHED_BACKEND *RegisteredBackend(long id);
// Registers one more back-end after those set up; 0, or -1 when the registry is
// full or cannot be set up.
int RegisterBackend(const DRAV_SCHED_BACKEND &backend);
}  // namespace drav::sched

namespace drav::account {
// Closes the user and share caches that the queries keep open, so that the
// next query opens them afresh.
void ResetKeptCaches();
}  // namespace drav::account

namespace drav::sharedel {
// How one share leaves the database: DRAVShareDBDelete, or a test's stand-in.
using DbDeleteFn = int (*)(DRAV_SHARE_DB *pDB, const char *szName);
// DRAVShareDelete with its database delete given.
int ShareDeleteWith(const char **pszNames, int count, int cleanData, QLIBMRESULT **ppMResult,
                    DbDeleteFn dbDelete);
}  // namespace drav::sharedel

#pragma GCC visibility pop
