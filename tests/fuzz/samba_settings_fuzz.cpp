// The advanced Samba settings file over any content: read, then written back
// part by part (each rewrite keeps what it does not set) and read again.
#include <cstring>

#include "drav_service.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/usr/drav/etc/smbinfo.conf", data, size)) return 0;
    DRAV_WIN_ADVCONF conf;
    memset(&conf, 0, sizeof(conf));
    if (DRAVWinAdvConfGet(&conf) != 0) return 0;
    for (int part : {1, 2}) {
        (void)DRAVWinAdvConfSet(conf, part);
        (void)DRAVWinAdvConfGet(&conf);
    }
    return 0;
}
