// Owners of the disk family's heap records (include/drav_enclosure.h), each
// freed by the call that its allocator names.
#pragma once

#include "core/cxx/owners.h"
#include "drav_enclosure.h"

namespace drav {

using EnclosurePhyListPtr = qlibc::Owner<ENCLOSURE_PHY, DRAVSMPPhyListFree>;
// The copies that DRAVEnclosureListCacheGet and DRAVEnclosureListSnapshotGet hand out.
using EnclosureCacheCopyPtr = qlibc::Owner<ENCLOSURE_LIST, DRAVEnclosureListCacheFree>;
using EnclosureSnapshotCopyPtr = qlibc::Owner<ENCLOSURE_LIST, DRAVEnclosureListSnapshotFree>;

}  // namespace drav
