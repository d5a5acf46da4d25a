// The account caches (users, groups) and the share cache work alike: a set
// of record-database files under a base path, each mirroring one source file,
// opened together, checked against the sources' stamps and the deprecated
// marks, and rebuilt under a temporary base that is renamed into place. One
// description per cache (a CacheLayout), one implementation, in pieces that
// read one at a time:
// - account_stamp.h: the stamps that tell a source or a cache file changed;
// - account_store.h: the layout, the open of a cache's files, a build's reads
//   of its sources, the stored-name read;
// - account_rebuild.h: the check of a cache and its rebuild;
// - account_kept.h: the cache kept open between queries, every query's hot
//   path.
#pragma once

#include "share/account/account_kept.h"
#include "share/account/account_rebuild.h"
#include "share/account/account_stamp.h"
#include "share/account/account_store.h"
