// The error codes that the share family records under names of its own: codes
// without a public name, and codes whose public name says another meaning. One
// name per meaning. The system records 0x8000 for several failures that have no
// code of their own; each of its names here says which.
#pragma once

namespace drav::share {

inline constexpr int kErrNoGroup = 0x1800;    // no such group
inline constexpr int kErrEmptyName = 0x1A00;  // an account record with an empty name
inline constexpr int kErrNoUser = 0x1D00;     // no such user
inline constexpr int kErrKey = 0xA800;        // wrong password or unreadable key
inline constexpr int kErrNoKey = 0xA900;      // no key file in key mode 4

inline constexpr int kErrUnknownAction = 0x8000;  // an encryption action outside 1 to 9
inline constexpr int kErrFTypePair = 0x8000;      // guest-ok and writeable of no access type
inline constexpr int kErrIdCursor = 0x8000;  // the id index's cursor cannot reach its last record

}  // namespace drav::share
