// The error codes that the storage family records under names of its own: codes
// without a public name, and codes whose public name says another meaning. One
// name per meaning; where two meanings share a code, each name says its own.
#pragma once

namespace drav::storage {

inline constexpr int kErrNotMounted = 0x0600;  // the volume is not mounted
inline constexpr int kErrNoArray = 0x0600;     // no array runs on the device (ENODEV)
inline constexpr int kErrNoEntry = 0x0600;     // no layer entry holds what was asked
inline constexpr int kErrLastNotDir = 0x0800;  // a non-directory is in the way (last component)
inline constexpr int kErrKeyExists = 0x2100;   // the pool store holds the key already
inline constexpr int kErrBadEntry = 0x2A00;    // a line of the layer file does not parse
inline constexpr int kErrNoDisks = 0x6100;     // an array whose record lists no disks
inline constexpr int kErrMountList = 0x6A00;   // the mount table cannot be listed
inline constexpr int kErrRequest = 0x8000;     // an md request or a glob failed
inline constexpr int kErrNoSymbol = 0x8000;    // the closed library lacks a symbol
inline constexpr int kErrNoName = 0x9A00;      // a member directory without "dev-"
inline constexpr int kErrNotDir = 0xA100;      // a non-directory is in the way (inner component)
inline constexpr int kErrNoImpl = 0xBC00;      // no row of the layer table has the type
inline constexpr int kErrBadDir = 0xBE00;      // not a directory, or a path on no volume
inline constexpr int kErrBadPath = 0xBE00;     // not an md array path
inline constexpr int kErrPresent = 0xC000;     // the layer is on the space already
inline constexpr int kErrNoSupport = 0xD100;   // the layer is not supported here
inline constexpr int kErrFsKind = 0xD900;      // no file system of a known kind on the device
inline constexpr int kErrCannotDo = 0xD900;    // the space cannot do the task
inline constexpr int kErrDiskInUse = 0xDA00;   // a disk of the task is in use

}  // namespace drav::storage
