// The share cache built from any smb.conf, its records walked and asked by
// name, path and type, and the Samba readers of the same file.
#include <unistd.h>

#include "core/qlibc.h"
#include "drav_service.h"
#include "drav_share.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc");
    // The user lists of the shares are checked against these.
    fuzz::InstallAccounts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/usr/drav/etc/smb.conf", data, size)) return 0;
    // Each input builds a cache of its own.
    (void)unlink("/tmp/.db.dravshare.3810");
    DRAV_SHARE_DB *pDB = DRAVShareDBOpenDefault();
    DRAVSHARE *pShare = nullptr;
    if (pDB != nullptr) {
        if (QLIBCBdbCursorSetType(pDB->pDb, QLIBBDB_CURSOR_FIRST) == 0) {
            for (int steps = 0; DRAVShareDBCursorGet(pDB, &pShare) == 0;)
                if (++steps > 100000) __builtin_trap();  // a walk that goes round
        }
        (void)DRAVShareDBGet(pDB, "public", &pShare);
        DRAVShareDBClose(pDB);
    }
    (void)DRAVShareGet("public", &pShare);
    (void)DRAVShareGetByAttrStr("/volume1/public", DRAV_SHARE_ATTR_PATH, &pShare);
    DRAVShareFree(pShare);
    QLIBSZLIST *list = QLIBCSzListAlloc(0);
    (void)DRAVShareEnum(&list, DRAV_SHARE_ENUM_ALL);
    QLIBCSzListFree(list);
    char path[256];
    (void)DRAVSharePathGet("public", path, sizeof(path));
    char workgroup[64];
    (void)DRAVWinWorkgroupGet(workgroup, sizeof(workgroup));
    return 0;
}
