// Service shares: a service's place relative to a volume root, the links that
// follow a share renamed or moved, and the emptiness of a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/qlibc.h"
#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::LinkOf;
using testsupport::MakeDirs;
using testsupport::PlantLink;
using testsupport::WriteFile;

namespace {

// Each row fills a fresh record by service id and asks for its place. The four ids cover a plain
// share name, folders that start with "@" and one place that is two levels deep.
TEST(ServiceSharePath, EachShareType) {
    const struct Case {
        int id;
        const char *path;
    } cases[] = {{1, "web"}, {4, "@download"}, {7, "@database/mysql"}, {8, "@spool"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        DRAV_SERVICE_INFO serv = {};
        // A setting call may return more than 0 on success, so only a negative result counts as
        // failure. The assert stops the test before a record that was never filled is used.
        ASSERT_LE(0, DRAVServiceSettingGet(c.id, &serv));
        // The preset text makes a call that returns 0 without writing fail the comparison below.
        char buf[64] = "untouched";
        EXPECT_EQ(0, DRAVServiceSharePathGet(&serv, buf, sizeof(buf)));
        EXPECT_STREQ(c.path, buf);
    }
}

TEST(ServiceSharePath, TooSmallUnknownTypeAndBadArguments) {
    DRAV_SERVICE_INFO serv = {};
    ASSERT_LE(0, DRAVServiceSettingGet(7, &serv));
    char buf[16] = "untouched";
    QLIBCErrSet(0);
    // The return is the length the place needs without its end: "@database" is 9, the slash 1 and
    // "mysql" 5, which gives 15. Room for 5 is too little, while the 16 bytes asked for further
    // down hold the text and its terminator.
    EXPECT_EQ(15, DRAVServiceSharePathGet(&serv, buf, 5));
    EXPECT_EQ(0x0200, QLIBCErrGet());
    EXPECT_STREQ("untouched", buf) << "a cut place is never written";
    EXPECT_EQ(0, DRAVServiceSharePathGet(&serv, buf, 16)) << "exactly the room with its end";

    // Only the type is changed in a record that was just accepted, so the type alone turns the
    // result from 0 into -1.
    serv.shareType = 3;
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVServiceSharePathGet(&serv, buf, sizeof(buf)));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_TRUE(log.Has(".*:[0-9]+ Unknown share type \\[3\\]"));

    for (int cb : {0, -1}) {
        // Cleared in each round, so a code left by the call before cannot satisfy the check.
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVServiceSharePathGet(&serv, buf, cb));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_EQ(-1, DRAVServiceSharePathGet(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(-1, DRAVServiceSharePathGet(&serv, nullptr, sizeof(buf)));
}

// The share code's call after a rename or move: the old name's service loses
// its link, the new name's service points at the share's new path.
TEST(ServiceShareUpdate, LinksFollowTheShareNames) {
    // Only photo and web are switched on here. The last step relies on music not being named.
    Appliance().Defaults({{"supportphoto", "yes"}, {"supportweb", "yes"}});
    MakeDirs("/volume1/photo");
    MakeDirs("/volume1/photo2");
    // The link has to exist first, otherwise "(none)" below would hold even if the update removed
    // nothing.
    ASSERT_EQ(0, DRAVServiceLinkSet(2, "/volume1/photo"));

    SCOPED_TRACE("photo renamed photo2: the link goes, none is set");
    // "photo2" is not the share name of a service, so only the old name has an effect.
    EXPECT_EQ(0, DRAVServiceShareUpdate("photo", "photo2", "/volume1/photo2"));
    EXPECT_EQ("(none)", LinkOf("/var/services/photo"));
    EXPECT_EQ("(none)", LinkOf("/var/services/photo2"));

    SCOPED_TRACE("photos renamed photo: the photo service points at the share");
    // This test makes no /volume2/photo, so the link is set without its target having to exist.
    EXPECT_EQ(0, DRAVServiceShareUpdate("photos", "photo", "/volume2/photo"));
    EXPECT_EQ("/volume2/photo", LinkOf("/var/services/photo"));

    SCOPED_TRACE("web moved: same name, new path");
    ASSERT_EQ(0, DRAVServiceLinkSet(1, "/volume1/web"));
    // Old and new name both belong to service 1, as "Web" matches without regard to case. The
    // removal must therefore come before the set; the other way round would end with no link. The
    // link keeps its lower-case name.
    EXPECT_EQ(0, DRAVServiceShareUpdate("web", "Web", "/volume2/Web"));
    EXPECT_EQ("/volume2/Web", LinkOf("/var/services/web"));

    SCOPED_TRACE("names of no supported service change no link");
    EXPECT_EQ(0, DRAVServiceShareUpdate("music", "docs", "/volume1/docs"));
    EXPECT_EQ(0, DRAVServiceShareUpdate("docs", "music", "/volume1/music"));
    EXPECT_EQ("(none)", LinkOf("/var/services/music"));
}

TEST(ServiceShareUpdate, AFailedStepIsOnlyLogged) {
    Appliance().Defaults({{"supportphoto", "yes"}, {"supportweb", "yes"}});
    // The photo link cannot go: its place is a directory. The web link is still set.
    MakeDirs("/var/services/photo/inside");
    testsupport::LogCapture log;
    // The two names hit two services, 2 for the removal and 1 for the set, so the second step
    // shows that the first one's failure did not end the call.
    EXPECT_EQ(0, DRAVServiceShareUpdate("photo", "web", "/volume1/web"));
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/web"));
    EXPECT_TRUE(
        log.Has(".*:[0-9]+\\(DRAVServiceShareUpdate\\) Failed to execute "
                "DRAVServiceLinkRemove , SERV_SHARE_ID : 2\\.\n?"));
    // A target that does not fit the link record: refused, logged, still 0.
    const std::string tooLong = "/volume1/" + std::string(60, 'w');
    EXPECT_EQ(0, DRAVServiceShareUpdate("docs", "web", tooLong.c_str()));
    EXPECT_TRUE(
        log.Has(".*:[0-9]+\\(DRAVServiceShareUpdate\\) Failed to execute "
                "DRAVServiceLinkSet , SERV_SHARE_ID : 1, share name : web, volume : " +
                tooLong + "\\.\n?"));
    // A refused target leaves the link from the earlier call in place.
    EXPECT_EQ("/volume1/web", LinkOf("/var/services/web"));
}

TEST(ServiceShareUpdate, NullArgumentsAreRefused) {
    // The plus sign turns each lambda into a plain function pointer. That gives the three one
    // common type, which the list needs. Each call has its null in another position.
    for (auto *call : {+[] { return DRAVServiceShareUpdate(nullptr, "a", "/volume1/a"); },
                       +[] { return DRAVServiceShareUpdate("a", nullptr, "/volume1/a"); },
                       +[] { return DRAVServiceShareUpdate("a", "b", nullptr); }}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, call());
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
}

// The result is 1 only for a folder that can be read and holds nothing. A 0 stands both for "has
// entries" and for "could not be looked at", and a caller tells them apart by the error code.
TEST(ServiceShareDirIsEmpty, Cases) {
    MakeDirs("/volume1/empty");
    // A dot file without content still makes its folder not empty.
    WriteFile("/volume1/hidden/.keep", "");
    MakeDirs("/volume1/withdir/sub");
    WriteFile("/volume1/file", "x");
    const struct Case {
        const char *path;
        int rc, code;  // code 0: not looked at
    } cases[] = {
        {"/volume1/empty", 1, 0},        {"/volume1/hidden", 0, 0},    {"/volume1/withdir", 0, 0},
        {"/volume1/missing", 0, 0xA100}, {"/volume1/file", 0, 0xA100}, {"", 0, 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QLIBCErrSet(0);
        EXPECT_EQ(c.rc, DRAVServiceShareDirIsEmpty(c.path));
        if (c.code != 0) {
            EXPECT_EQ(c.code, QLIBCErrGet());
        }
    }
    QLIBCErrSet(0);
    EXPECT_EQ(0, DRAVServiceShareDirIsEmpty(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
