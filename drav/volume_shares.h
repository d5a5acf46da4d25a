// The door from the volume views of disk and storage to the share family: the
// share that a disk's mount carries. Declared here, below both, and filled by
// share/sharedb/usb_share_lookup.cpp, so that neither family includes the
// share family's API.
#pragma once

#include <string>
#include <string_view>

namespace drav::usb {

// The share name and path that the share map gives for the key: true when it
// built a share (DRAVShareMapGet's 1 and 2), with both copied (cut to the
// fields); false for an empty key or no share.
bool MapShareGet(const std::string &key, char (&share)[128], char (&sharePath)[128]);

// The first eSATA share whose path lies at or below the mount point: 1 found
// (name and path copied), 0 none, -1 when the share list cannot be made.
int SataShareOfMount(std::string_view mountPoint, char (&share)[128], char (&sharePath)[128]);

}  // namespace drav::usb
