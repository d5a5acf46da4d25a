// The hardware of expansion units that this machine lacks: the support request
// on the hardware-control device and the write-then-read GPIO attribute of a
// port-multiplier host, as a table of operation functions. The real
// implementation is the default; when kMachineFixtureDir exists the fixture
// answers: the support answer from the file "ebox-support" there (absent: the
// device does not open), and a GPIO read from the attribute file itself, which
// holds one "request=answer" line per request (the answer given after that
// request was the last one written). Every call of the fixture is appended to
// its "calls" file.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::platform {

struct EBoxHwOps {
    // Request 0x80044b29 of "/dev/dravbios": 0 with the answer, or -1 with
    // errno (the device does not open, or the request fails).
    int (*supportQuery)(int *pAnswer);
    // Writes the request "0x%x" to the GPIO attribute; the number of
    // characters written (more than 0 is done), or -1.
    int (*gpioWrite)(const char *szPath, unsigned value);
    // The key "gpio" of the attribute into szValue, as QLIBCFileGetKeyValue
    // gives it: the value's length plus 1, 0 when absent, -1 on failure.
    int (*gpioRead)(const char *szPath, char *szValue, int cbValue);
};

// The table in force (see core/platform/seam.h).
const EBoxHwOps &EBoxHw();

}  // namespace qlibc::platform

#pragma GCC visibility pop
