/*
 * Describes the group cache to the shared account cache code: its three database files, the handle
 * each one fills, the orders for opening and renaming, the source files and the build function.
 */
#include "share/group/group_internal.h"

namespace drav::group {
namespace {

using File = account::CacheFile<DRAV_GROUP_DB>;

const File kName = {".name.3810", &DRAV_GROUP_DB::pName, false, false};
const File kGid = {".id.3810", &DRAV_GROUP_DB::pGid, true, false};
const File kDesc = {".desc.3810", &DRAV_GROUP_DB::pDesc, false, false};

const File kOpenOrder[] = {kName, kGid, kDesc};
// The id file is renamed last here, though it is opened second.
const File kRenameOrder[] = {kName, kDesc, kGid};
QLIBBDB *DRAV_GROUP_DB::*const kMarks[] = {&DRAV_GROUP_DB::pName, &DRAV_GROUP_DB::pDesc,
                                           &DRAV_GROUP_DB::pGid};
const account::Source<DRAV_GROUP_DB> kSources[] = {{kGroup, &DRAV_GROUP_DB::pName},
                                                   {kGroupDesc, &DRAV_GROUP_DB::pDesc}};

}  // namespace

const account::CacheLayout<DRAV_GROUP_DB> kGroupCache = {
    kDefaultBase, kTempBase, kOpenOrder, kRenameOrder,         kMarks, kSources,
    false,        Build,     "group",    "DRAVGroupDBRebuild", false,  false};

account::KeptCache<DRAV_GROUP_DB> &KeptGroups() {
    // Built on the first call and then shared by all callers in the process.
    static account::KeptCache<DRAV_GROUP_DB> kept(kGroupCache);
    return kept;
}

}  // namespace drav::group
