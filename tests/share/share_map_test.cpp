// The share right map: the records of external disks' shares built from their
// sections, a share's section redirecting to its partition's GUID once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using testsupport::WriteFile;

namespace {

constexpr const char *kMap = "/usr/drav/etc/share_right.map";

void MapFixture() {
    testsupport::Appliance().Volume("/volume1", 8);
    testsupport::ShareAccounts();
    testsupport::MakeDirs("/volume1/public");
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n[public]\n\tpath=/volume1/public\n");
    WriteFile(kMap,
              "[photos]\n\tguid=GUID-1\n"
              "[GUID-1]\n\tpath=/volumeUSB1/usbshare1-1\n\tdisplay name=photos\n\tcomment=holiday\n"
              "[plain]\n\tpath=/volumeUSB2/usbshare2\n\tdisplay name=Plain\n"
              "[nodisplay]\n\tpath=/volumeUSB3/x\n"
              "[redirnodisplay]\n\tguid=GUID-2\n"
              "[GUID-2]\n\tpath=/volumeUSB4/x\n"
              "[public]\n\tpath=/volumeUSB5/usbshare5\n\tdisplay name=PUBLIC\n"
              "[loop]\n\tguid=GUID-3\n"
              "[GUID-3]\n\tguid=GUID-1\n\tdisplay name=loop3\n\tpath=/volumeUSB6/y\n");
}

}  // namespace

TEST(ShareRightMap, RecordsFromSections) {
    MapFixture();
    struct Case {
        const char *key;
        int rc, err;
        const char *name, *path, *comment;  // name nullptr: nothing handed out
    } cases[] = {
        {"photos", 1, -1, "photos", "/volumeUSB1/usbshare1-1", "holiday"},
        {"GUID-1", 1, -1, "photos", "/volumeUSB1/usbshare1-1", "holiday"},
        {"plain", 1, -1, "Plain", "/volumeUSB2/usbshare2", ""},
        {"nodisplay", 0, -1, nullptr, nullptr, nullptr},
        {"redirnodisplay", 0, -1, nullptr, nullptr, nullptr},
        {"missing", 0, -1, nullptr, nullptr, nullptr},
        // Built although the share database holds "public" (caselessly).
        {"public", 2, 0x1300, "PUBLIC", "/volumeUSB5/usbshare5", ""},
        // One redirect only: the GUID's own "guid" is not followed.
        {"loop", 1, -1, "loop3", "/volumeUSB6/y", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        QLIBCErrSet(0);
        DRAVSHARE *share = nullptr;
        EXPECT_EQ(c.rc, DRAVShareMapGet(c.key, &share));
        if (c.err >= 0) {
            EXPECT_EQ(c.err, QLIBCErrGet());
        }
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, share);
            continue;
        }
        ASSERT_NE(nullptr, share);
        EXPECT_STREQ(c.name, share->szName);
        EXPECT_STREQ(c.path, share->szPath);
        EXPECT_STREQ(c.comment, share->szComment);
        DRAVShareFree(share);
    }
    DRAVSHARE *share = nullptr;
    for (const char *key : {static_cast<const char *>(nullptr), ""}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVShareMapGet(key, &share));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVShareMapGet("photos", nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // No map, or something else of its name.
    unlink(kMap);
    EXPECT_EQ(0, DRAVShareMapGet("photos", &share));
    testsupport::MakeDirs(kMap);
    EXPECT_EQ(0, DRAVShareMapGet("photos", &share));
    EXPECT_EQ(nullptr, share);
}
