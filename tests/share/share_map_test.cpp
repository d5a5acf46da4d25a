// The share right map: the records of external disks' shares built from their
// sections, a share's section redirecting to its partition's GUID once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "drav/share_owners.h"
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
        int rc = 0, err = -1;
        const char *name = nullptr, *path = nullptr,
                   *comment = nullptr;  // name nullptr: nothing handed out
    } cases[] = {
        {.key = "photos",
         .rc = 1,
         .name = "photos",
         .path = "/volumeUSB1/usbshare1-1",
         .comment = "holiday"},
        {.key = "GUID-1",
         .rc = 1,
         .name = "photos",
         .path = "/volumeUSB1/usbshare1-1",
         .comment = "holiday"},
        {.key = "plain", .rc = 1, .name = "Plain", .path = "/volumeUSB2/usbshare2", .comment = ""},
        {.key = "nodisplay"},
        {.key = "redirnodisplay"},
        {.key = "missing"},
        // Built although the share database holds "public" (caselessly).
        {.key = "public",
         .rc = 2,
         .err = 0x1300,
         .name = "PUBLIC",
         .path = "/volumeUSB5/usbshare5",
         .comment = ""},
        // One redirect only: the GUID's own "guid" is not followed.
        {.key = "loop", .rc = 1, .name = "loop3", .path = "/volumeUSB6/y", .comment = ""},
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

namespace {

// One section of the map as key=value pairs ("" when absent).
std::string MapValue(const char *section, const char *key) {
    QLIBSZHASH *hash = QLIBCSzHashAlloc(1024);
    std::string value;
    if (QLIBCFileGetSection(kMap, section, &hash) > 0) {
        const char *v = QLIBCSzHashGetValue(hash, key);
        if (v != nullptr) value = v;
    }
    QLIBCSzHashFree(hash);
    return value;
}

bool MapHas(const char *section) {
    QLIBSZHASH *hash = QLIBCSzHashAlloc(1024);
    bool has = QLIBCFileGetSection(kMap, section, &hash) > 0;
    QLIBCSzHashFree(hash);
    return has;
}

DRAVSHARE *Record(const char *name, const char *path, unsigned status) {
    DRAVSHARE tmpl = testsupport::ShareTemplate({.name = name,
                                                 .comment = "",
                                                 .path = path,
                                                 .noAccess = "",
                                                 .write = "",
                                                 .read = "",
                                                 .fType = 2,
                                                 .fBrowseable = 1,
                                                 .status = status});
    return DRAVShareAlloc(&tmpl);
}

}  // namespace

TEST(ShareRightMap, SetKeepsExternalSharesUnderTheirGuid) {
    testsupport::Appliance().Volume("/volume1", 8).Defaults({{"maxdisks", "4"}});
    testsupport::ShareAccounts();
    testsupport::MakeDirs("/usr/drav/etc");
    const std::string smb =
        "[global]\n\tworkgroup=CORP\n"
        "[public]\n\tpath=/volume1/public\n"
        "[docs]\n\tpath=/volumeUSB1/usbshare1/docs\n\tcomment=papers\n";
    WriteFile("/usr/drav/etc/smb.conf", smb);
    unlink(kMap);
    drav::SharePtr pub(Record("public", "/volume1/public", 0));
    drav::SharePtr docs(Record("docs", "/volumeUSB1/usbshare1/docs", 0));

    // An internal share on a model without expansion units: no map at all.
    EXPECT_EQ(0, DRAVShareMapSet("public", pub.get(), nullptr));
    EXPECT_FALSE(testsupport::Exists(kMap));

    // An external share: its section and display name under its name, in a new
    // 0644 map that replaces a link of that name.
    ASSERT_EQ(0, symlink("/tmp/elsewhere", kMap));
    WriteFile("/tmp/elsewhere", "keep");
    umask(077);
    ASSERT_EQ(0, DRAVShareMapSet("docs", docs.get(), nullptr));
    struct stat st;
    ASSERT_EQ(0, lstat(kMap, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ("keep", testsupport::ReadFile("/tmp/elsewhere"));
    EXPECT_EQ("/volumeUSB1/usbshare1/docs", MapValue("docs", "path"));
    EXPECT_EQ("papers", MapValue("docs", "comment"));
    EXPECT_EQ("docs", MapValue("docs", "display name"));

    // With the disk's GUID: the settings move under it, the name redirects.
    ASSERT_EQ(0, DRAVShareMapSet("docs", docs.get(), "GUID-1"));
    EXPECT_EQ("GUID-1", MapValue("docs", "guid"));
    EXPECT_EQ("", MapValue("docs", "path"));
    EXPECT_EQ("docs", MapValue("GUID-1", "display name"));
    // A share of the name is in smb.conf: built, and 2 with 0x1300.
    DRAVSHARE *got = nullptr;
    QLIBCErrSet(0);
    EXPECT_EQ(2, DRAVShareMapGet("docs", &got));
    EXPECT_EQ(0x1300, QLIBCErrGet());
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("/volumeUSB1/usbshare1/docs", got->szPath);
    DRAVShareFree(got);

    // A rename with media indexing: the GUID's section takes the new settings and
    // "indexed", the redirect goes to the new name.
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[public]\n\tpath=/volume1/public\n"
              "[papers]\n\tpath=/volumeUSB1/usbshare1/docs\n\tcomment=renamed\n");
    drav::SharePtr papers(Record("papers", "/volumeUSB1/usbshare1/docs", DRAV_SHARE_MEDIAINDEX));
    ASSERT_EQ(0, DRAVShareMapSet("docs", papers.get(), nullptr));
    EXPECT_FALSE(MapHas("docs"));
    EXPECT_EQ("GUID-1", MapValue("papers", "guid"));
    EXPECT_EQ("papers", MapValue("GUID-1", "display name"));
    EXPECT_EQ("renamed", MapValue("GUID-1", "comment"));
    EXPECT_EQ("yes", MapValue("GUID-1", "indexed"));

    // "indexed" stays once written, with media indexing off.
    drav::SharePtr plain(Record("papers", "/volumeUSB1/usbshare1/docs", 0));
    ASSERT_EQ(0, DRAVShareMapSet("papers", plain.get(), nullptr));
    EXPECT_EQ("yes", MapValue("GUID-1", "indexed"));
    EXPECT_EQ("GUID-1", MapValue("papers", "guid"));

    // A new share with media indexing: "indexed" only once its section exists.
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n[fresh]\n\tpath=/volumeSATA1/satashare/fresh\n");
    drav::SharePtr fresh(Record("fresh", "/volumeSATA1/satashare/fresh", DRAV_SHARE_MEDIAINDEX));
    ASSERT_EQ(0, DRAVShareMapSet("fresh", fresh.get(), nullptr));
    EXPECT_EQ("", MapValue("fresh", "indexed"));
    ASSERT_EQ(0, DRAVShareMapSet("fresh", fresh.get(), nullptr));
    EXPECT_EQ("yes", MapValue("fresh", "indexed"));
    // A caller's GUID whose section exists, with no section under the name yet:
    // the section takes the settings and the name gets its redirect.
    ASSERT_EQ(1, QLIBCFileRemoveSection(kMap, "fresh"));
    drav::SharePtr moved(Record("fresh", "/volumeSATA1/satashare/fresh", 0));
    ASSERT_EQ(0, DRAVShareMapSet("fresh", moved.get(), "GUID-1"));
    EXPECT_EQ("GUID-1", MapValue("fresh", "guid"));
    EXPECT_EQ("fresh", MapValue("GUID-1", "display name"));
    EXPECT_EQ("/volumeSATA1/satashare/fresh", MapValue("GUID-1", "path"));
    // A share without an smb.conf section, then a NULL name.
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVShareMapSet("missing", nullptr, nullptr));
    EXPECT_EQ(0x2000, QLIBCErrGet());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVShareMapSet(nullptr, nullptr, nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}
