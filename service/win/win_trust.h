// The trusted-domain lookups' common start.
#pragma once

#include "service/win/win_internal.h"

namespace drav::win {

// The checks before a lookup in "trust_domain_info" (capability, ADS, the
// file), the name upper-cased into szUpper (256 bytes) and the output cleared;
// 0 or -1.
int TrustLookupStart(const char *szName, char *szUpper, char *szOut, int cbOut);

// Whether a name is the appliance's own workgroup (C-locale caseless).
bool IsOwnDomain(const char *szName);

}  // namespace drav::win
