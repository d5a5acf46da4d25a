// MIT Kerberos's own reader of krb5.conf in tests: kinit, asked for a ticket,
// sends its first request to a KDC that the file names. A stand-in KDC on the
// loopback addresses (port 88 of the sandbox's own network) notes each request
// and answers with a byte that is no reply, so that kinit gives up at once. No
// other address is ever asked.
#pragma once

#include <set>
#include <string>

namespace testsupport {

inline constexpr const char *kKinit = "/usr/bin/kinit";

// Empty when kinit can run, else why a test must skip.
std::string KinitMissing();

struct KdcAsked {
    std::set<std::string> reached;  // "127.0.0.1", "::1": where a request came
    int status = -1;                // kinit's exit status
    std::string err;                // what it said
};

// kinit for the principal with "/etc/krb5.conf" as it stands, the stand-in KDC
// listening while it runs.
KdcAsked KinitAsks(const std::string &principal);

}  // namespace testsupport
