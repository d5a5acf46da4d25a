/*
 * Sets up the account files and the export library that share code reads, and turns a ShareFields
 * row into a template or into expectations. One row can thus serve both ways: stored through
 * ShareTemplate, read back with ShareNamed and compared by ExpectShare.
 */
#include "support/share_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/files.h"

namespace testsupport {

// Alice is in both groups and bob only in "users", so access through a group can differ between
// them. Each call writes all the files anew.
void ShareAccounts() {
    MakeDirs("/usr/drav/etc/private");
    WriteFile("/etc/passwd",
              "root:x:0:0::/root:/bin/sh\nAlice:x:1026:100::/home/Alice:/bin/sh\n"
              "bob:x:1027:100::/home/bob:/bin/sh\n");
    WriteFile("/etc/shadow", "root:!:1:0:99999:7:::0\nAlice:!:1:0:99999:7:::0\n", 0600);
    WriteFile("/etc/dravuser.conf", "");
    WriteFile("/etc/dravappprivilege.conf", "");
    WriteFile("/usr/drav/etc/private/smbpasswd", "");
    WriteFile("/etc/group", "users:x:100:Alice,bob\nstaff:x:101:Alice\n");
    WriteFile("/etc/group_desc", "");
}

void InstallExportLibrary(const char *szStandIn) {
    (void)unlink(kExportLibrary);
    // The unlink before may fail when nothing is installed yet, which is why its result is
    // dropped.
    if (szStandIn != nullptr) WriteFile(kExportLibrary, ReadFile(szStandIn), 0755);
}

}  // namespace testsupport

namespace testsupport {

// The template only borrows the row's strings, so they must outlive it and it must not go to
// DRAVShareFree. Members not set here are zero.
DRAVSHARE ShareTemplate(const ShareFields &f) {
    DRAVSHARE t = {};
    t.szName = const_cast<char *>(f.name);
    t.szComment = const_cast<char *>(f.comment);
    t.szPath = const_cast<char *>(f.path);
    t.szNoAccessList = const_cast<char *>(f.noAccess);
    t.szWriteList = const_cast<char *>(f.write);
    t.szReadList = const_cast<char *>(f.read);
    t.fType = f.fType;
    t.fBrowseable = f.fBrowseable;
    t.ftpPrivilege = f.ftp;
    t.status = f.status;
    t.lenEncKey = f.lenEncKey;
    return t;
}

// For the string fields a null pointer equals only a null pointer, not "", so a row must tell the
// two apart.
void ExpectShare(const ShareFields &want, const DRAVSHARE *got, const std::string &what) {
    ASSERT_NE(nullptr, got) << what;
    EXPECT_STREQ(want.name, got->szName) << what;
    EXPECT_STREQ(want.comment, got->szComment) << what;
    EXPECT_STREQ(want.path, got->szPath) << what;
    EXPECT_STREQ(want.noAccess, got->szNoAccessList) << what;
    EXPECT_STREQ(want.write, got->szWriteList) << what;
    EXPECT_STREQ(want.read, got->szReadList) << what;
    EXPECT_EQ(want.fType, got->fType) << what;
    EXPECT_EQ(want.fBrowseable, got->fBrowseable) << what;
    EXPECT_EQ(want.ftp, got->ftpPrivilege) << what;
    EXPECT_EQ(want.status, got->status) << what;
    EXPECT_EQ(want.lenEncKey, got->lenEncKey) << what;
}

drav::SharePtr ShareNamed(const char *name) {
    DRAVSHARE *p = nullptr;
    if (DRAVShareGet(name, &p) != 0) {
        // A failed read may still have left a record in p, which no owner holds yet.
        DRAVShareFree(p);
        return nullptr;
    }
    return drav::SharePtr(p);
}

}  // namespace testsupport
