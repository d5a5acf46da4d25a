// What the service share and placement modules share.
#pragma once

#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/log.h"
#include "drav_service.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "service/service_errors.h"

namespace drav::svcshare {

// The owner and mode of a service's own folder and of the database folder.
inline constexpr int kFolderUid = 1024;
inline constexpr int kFolderGid = 100;
inline constexpr int kFolderMode = 0755;
inline constexpr const char kDatabase[] = "database";
inline constexpr const char kDatabaseDir[] = "@database";
// Every path of a move, its end included.
inline constexpr size_t kPathRoom = 4096;
// A service's target fits the link fields of its record.
inline constexpr size_t kTargetMax = sizeof(DRAV_SERVICE_INFO{}.linkTarget) - 1;

// The volume kinds a service may live on (1 when its record names none) and the
// file systems it may not live on; a record of no service takes 1 and 0.
struct Masks {
    int kinds;
    int excluded;
};
Masks MasksOf(const DRAV_SERVICE_INFO &serv);

// Whether the volume is mounted, writable, of one of the kinds and of a file
// system that is not excluded.
bool Suitable(const DRAVVOLINFOLIST &vol, const Masks &masks);

// Visits the caller's list, or else the mounted volumes of the kinds, in list
// order until the visitor gives true: true when one did.
bool AnyVolume(DRAVVOLINFOLIST *pList, const Masks &masks,
               const qlibc::FunctionRef<bool(const DRAVVOLINFOLIST &)> &visit);

// A service's own folder (the database folder's own owner and mode) and its
// missing parents, made from "/" with make, never through a link (a file in
// the way unlinked): users can plant links at the root of an external volume.
// 0, or -1 with DRAV_E_SHARE_PATH (logged) for a link or a dot part on the
// way and 0x3C00 for a folder not made.
inline constexpr qlibc::dirs::Make kFolderMake{
    .mode = kFolderMode, .uid = kFolderUid, .gid = kFolderGid, .replaceFile = true};
inline constexpr qlibc::dirs::Make kDataMake{.mode = 0777, .replaceFile = true};
int FolderMake(const char *szPath, const qlibc::dirs::Make &make,
               std::source_location where = std::source_location::current());

// The text into the caller's buffer whole: false (0x0100) when it does not fit.
bool Answer(const std::string &text, char *szBuf, int cb);

}  // namespace drav::svcshare
