// The error codes that the service family records under names of its own: codes
// without a public name, and codes whose public name says another meaning. One
// name per meaning. The system records 0x8000 for several failures that have no
// code of their own; each of its names here says which.
#pragma once

namespace drav::service {

inline constexpr int kErrNoSource = 0x0600;     // a source path that is neither a folder nor a file
inline constexpr int kErrOtherDomain = 0x0F00;  // a domain that is not the one of the workgroup
inline constexpr int kErrAddress = 0x1000;      // an address text of the wrong form
inline constexpr int kErrPdcAddress = 0x1100;   // the PDC file's address is longer than an IPv4 one
inline constexpr int kErrNoSpace = 0x2500;      // no room for a service's folder on the volume
inline constexpr int kErrOptionSet = 0x2A00;    // an option could not be set in the option hash
inline constexpr int kErrDnsCopy = 0x3B00;      // the resolver file cannot be copied into place
inline constexpr int kErrServicesUnread = 0x9900;  // the firewall's services cannot be listed
inline constexpr int kErrNoDir = 0xA100;           // a directory is missing or is no directory
inline constexpr int kErrNotListed = 0xBC00;       // an interface that the selector does not list
inline constexpr int kErrNoDomainSid = 0xDB00;     // neither the domain nor the workgroup has a SID
inline constexpr int kErrNotLink = 0xE200;         // a service's link path is no link

inline constexpr int kErrDirUnreadable = 0x8000;   // a directory that is there cannot be read
inline constexpr int kErrLinkUnreadable = 0x8000;  // a link that is there cannot be read
inline constexpr int kErrNoWorkgroup = 0x8000;     // no workgroup file, or one naming none
inline constexpr int kErrZoneCopy = 0x8000;        // the zone cannot be copied to the local time
inline constexpr int kErrRulesUnread = 0x8000;     // an adapter's firewall rules cannot be read

}  // namespace drav::service
