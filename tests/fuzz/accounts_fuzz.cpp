// The account files over any content, one input cut into them at lines of
// "%%" (in the order of kFiles; files past the input's parts are empty): the
// user and group caches rebuilt from them, and the look-ups through them.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_share.h"
#include "fuzz_input.h"

namespace {

constexpr const char *kFiles[] = {"/etc/passwd",
                                  "/etc/shadow",
                                  "/etc/dravuser.conf",
                                  "/etc/dravappprivilege.conf",
                                  "/usr/drav/etc/private/smbpasswd",
                                  "/etc/group",
                                  "/etc/group_desc"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/usr/drav/etc/private");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> parts = fuzz::Parts(data, size);
    for (size_t i = 0; i < std::size(kFiles); ++i)
        if (!fuzz::WriteText(kFiles[i], i < parts.size() ? parts[i] : "", 0600)) return 0;
    (void)DRAVUserDBRebuild();
    DRAVUSER *pUser = nullptr;
    for (const char *name : {"alice", "root", "CORP\\dave"}) (void)DRAVUserGet(name, &pUser);
    (void)DRAVUserGetByUid(1026, &pUser);
    DRAVUserFree(pUser);
    char lm[33], nt[33], real[256];
    (void)DRAVUserSmbHashGet("alice", lm, sizeof(lm), nt, sizeof(nt));
    (void)DRAVUserIsExpired("alice");
    (void)USERGetRealUsername("ALICE", real, sizeof(real));
    (void)DRAVGroupDBRebuild();
    DRAV_USER_DB *pUsers = DRAVUserDBOpen();
    DRAV_GROUP_DB *pGroups = DRAVGroupDBOpenDefault();
    if (pGroups != nullptr) {
        char stored[256];
        (void)DRAVGroupDBCheckExists(pGroups, "ADMINISTRATORS", 14, stored, sizeof(stored));
    }
    if (pUsers != nullptr) {
        char *pOut = nullptr;
        int cbOut = 0;
        (void)DRAVUserGetValidUserList2("Alice,@administrators,bob,CORP\\dave", &pOut, &cbOut,
                                        pGroups, pUsers);
        free(pOut);
        DRAVUserDBClose(pUsers);
    }
    if (pGroups != nullptr) DRAVGroupDBClose(pGroups);
    return 0;
}
