// SMP requests to SAS expanders through the controller's pass-through device,
// as a table of operation functions. No SAS hardware exists on this machine:
// the real table (smp_utils' initiator interface) is the default; when the
// directory kMachineFixtureDir exists, the fixture's answers stand in.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)

namespace qlibc::platform {

struct SmpOps {
    // Opens an initiator on szDevice with the transport szInterface ("mpt"),
    // the sub-value and the target's SAS address; 0 with *ppHandle set, or -1.
    int (*open)(const char *szDevice, int subvalue, const char *szInterface, uint64_t ullSasAddr,
                void **ppHandle);
    // Sends one request and receives its response: smp_utils' result (0 sent),
    // the response length (-1 unknown) and the transport error (0 none).
    int (*send)(void *pHandle, const unsigned char *pReq, int cbReq, unsigned char *pResp,
                int cbResp, int *pcbActual, int *pTransportErr);
    // Closes the initiator; 0 or -1.
    int (*close)(void *pHandle);
};

// The fixture's target with SAS address A is the directory
// kMachineFixtureDir "/smp/" and A as 16 hexadecimal digits: it opens when the
// directory exists; "response" holds the response bytes, "send_result" a
// non-zero result to fail the send with, "transport_error" a transport error;
// every request sent is written to "request". The table in force (see
// core/platform/seam.h).
const SmpOps &Smp();

}  // namespace qlibc::platform

#pragma GCC visibility pop
