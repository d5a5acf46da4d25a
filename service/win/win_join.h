// What the join steps share.
#pragma once

#include <source_location>

#include "service/win/win_internal.h"

namespace drav::win {

// One entry of a controller list (the DC list, the KDC addresses, "password
// server") as every domain tool and krb5.conf take it: the blanks around it
// dropped, then "[address]" or "[address]:port", a bare IPv6 address (two ':'
// or more: no port), "host:port" or "host".
struct HostPort {
    std::string host;  // without brackets and port; empty: the entry names no host
    bool v6 = false;   // given in brackets, or a bare IPv6 address
    // False for brackets that are not closed, text after ']' other than ":port",
    // or a host beginning with '-' (a tool's option): no host at all.
    bool wellFormed = true;
};
HostPort SplitHostPort(std::string_view entry);

// A NetBIOS name, realm or DC list holding a line end or another control byte
// would add lines of its own to the files the join writes, and one ending in a
// backslash (blanks after it aside) would take the next line into its value in
// Samba's syntax: refused (0x0D00 at the caller's place, state "Error System."
// under szStep) before any is opened.
bool JoinFieldsClean(const DRAV_WIN_JOIN_INFO &work, const char *szStep,
                     const std::source_location &where = std::source_location::current());

}  // namespace drav::win

namespace drav::win {

// The join's own state and its messages.
inline constexpr const char kJoinStep[] = "DRAVWinJoin1";
inline constexpr const char kErrorSystem[] = "Error System.";
inline constexpr const char kInvalidWorkgroup[] = "Invalid workgroup name.";
inline constexpr const char kAdsInfoFile[] = "/usr/drav/etc/private/adsinfo";

// This appliance's NetBIOS name ("netbios name" of smb.conf, else the host
// name): 0, or -1 with the buffer emptied (cb must be at least 64).
int HostNetbiosNameGet(char *szName, int cb);
// True when this appliance's NetBIOS name is the given domain name (caselessly).
bool IsHostNameDomainName(const char *szNetbios);
// A missing NetBIOS name of the domain asked of the controllers of szDCList
// ("<szVia> join: get domain netbios name=..."): true when it is still missing
// and the list is empty or holds '*', so that the caller asks further.
bool NetbiosFromDCs(DRAV_WIN_JOIN_INFO *pWork, const char *szVia);

// The ADS attempt of a join: realm, KDCs, NetBIOS name, checks, login, join.
bool AdsJoin(DRAV_WIN_JOIN_INFO *pWork);

// Leftovers of an earlier run removed, then the Samba configuration and the
// private files copied to their ".bak" twins; false when a copy failed.
bool SaveJoinFiles();
// The ".bak" copies moved back over their files (WINIJoinRestore).
void JoinRestore();

// The directory-service events of a change of membership.
void DirsvsPluginRun(const std::string &oldName, const std::string &oldSid, bool wasMember,
                     bool oldSidKnown);
// The list builders of earlier joins stopped through their pid files.
void StopListBuilders();

}  // namespace drav::win
