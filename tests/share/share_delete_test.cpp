// Share deletion on two real volumes with a real share cache and smb.conf:
// existing, missing and empty names, the plug-ins' environments, the data moved
// into "@tmp" and removed in the background, the references cleaned (exports
// line, anonymous FTP root, copy destination), a mount below a share, a failed
// database delete and a failed final write of smb.conf.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_share.h"
#include "drav/inside.h"
#include "support/appliance.h"
#include "support/ecryptfs.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/log_capture.h"
#include "support/mounts.h"
#include "support/processes.h"
#include "support/share_fixture.h"
#include "support/two_volumes.h"
#include "support/wait.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
constexpr const char *kInfo = "/etc/dravinfo.conf";
constexpr const char *kExports = "/etc/exports";
constexpr const char *kOpts =
    "(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)";

// The newline stands before the path and none follows the line, so two calls joined with + give a
// whole exports file. The tests compare exact contents, which means a removed rule has to take its
// own newline with it.
std::string ExportLine(const std::string &path) {
    return "\n" + path + "\t10.0.0.9" + kOpts;
}

// Lines of a plug-in's environment: the deletion's arguments, sorted.
std::vector<std::string> PluginEnv(const char *phase) {
    std::vector<std::string> out;
    std::string text = ReadFile(std::string("/tmp/share_delete--") + phase + ".env");
    // A text that ends in a newline yields no empty last entry, because at then equals the size
    // and the loop ends. A last line without one is still kept: end becomes the size and the next
    // at lies past it.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A folder that cannot be opened gives an empty list, so a volume without "@tmp" counts the same
// as one whose "@tmp" holds nothing.
std::vector<std::string> Entries(const std::string &dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// The deletion returns while the moved data is still being removed in the background, so the
// emptiness of "@tmp" has to be polled for and not checked once.
bool WaitUntilEmpty(const std::string &dir) {
    return testsupport::WaitUntil([&] { return Entries(dir).empty(); });
}

// The brackets keep a share's name from matching elsewhere in the file: "[data]" is not found in
// "path=/volume1/data".
bool HasSection(const char *name) {
    return ReadFile(kSmbConf).find(std::string("[") + name + "]") != std::string::npos;
}

// Owns one multi-result for the length of a scope. The library is given the address of p, and the
// destructor frees whatever p holds by then. Pass it by reference: a copy would share p and free
// it twice.
struct MResult {
    MResult() : p(QLIBCMResultAlloc()) {}
    ~MResult() { QLIBCMResultFree(p); }
    // Copies the codes out, one per item in the order of the names passed in, so that a whole
    // result can be compared with a vector.
    std::vector<int> Items() const {
        return std::vector<int>(p->coreError, p->coreError + p->nItems);
    }
    QLIBMRESULT *p;
};

class ShareDeletion : public testsupport::TwoVolumes {
  protected:
    void SetUp() override {
        TwoVolumes::SetUp();
        // A skip in the base class returns from the base SetUp alone. Without this check the lines
        // below would go on to write to volumes that were not set up.
        if (IsSkipped()) return;
        testsupport::ShareAccounts();
        appliance_.Defaults({{"supportNFS", "yes"}, {"usbcopy", "yes"}});
        testsupport::InstallExportLibrary();
        // Two shares lie on the first volume and one on the second, so a single deletion can touch
        // both volumes and still leave "public" behind. The database file under /tmp is unlinked
        // after smb.conf is written, here and wherever a test rewrites the sections.
        WriteFile(kSmbConf,
                  "[global]\n\tworkgroup=CORP\n"
                  "[data]\n\tpath=/volume1/data\n\twriteable=yes\n[docs]\n\tpath=/volume2/docs\n"
                  "\twriteable=yes\n[public]\n\tpath=/volume1/public\n\twriteable=yes\n");
        (void)unlink("/tmp/.db.dravshare.3810");
        // The copy destination names "docs" and the anonymous FTP root names "data", so deleting
        // these two shares has a reference of each kind to clean.
        WriteFile(kInfo,
                  "usbcopyfolder=\"docs\"\nftpanonymousroot=\"data\"\n"
                  "ftpanonymouschroot=\"yes\"\n");
        // "docs" has no exports line on purpose: its deletion has to succeed with no rule to
        // remove.
        WriteFile(kExports, ExportLine("/volume1/data") + ExportLine("/volume1/public"));
        WriteFile("/volume1/data/a.txt", "alpha");
        WriteFile("/volume1/data/sub/b.txt", "beta");
        WriteFile("/volume2/docs/c.txt", "gamma");
        testsupport::MakeDirs("/volume1/public");
        // Asked for its version, the script answers and leaves no trace. Otherwise $1 is --pre or
        // --post and becomes part of the file names that PluginEnv reads; each run overwrites the
        // last. The sort fixes the order the tests compare. The flock probe does not wait, and it
        // writes "free" only if it could take lock_smb at that moment.
        WriteFile("/usr/libexec/share_delete/dump",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "env | grep -E "
                  "'^(NITEMS|CLEAN_DATA|SHARE_(NAME|PATH|STATUS|OP_RESULT)_[0-9]+|RESULT)=' "
                  "| sort > /tmp/share_delete$1.env\n"
                  "/usr/bin/flock -n -x /tmp/lock/lock_smb true && echo free > "
                  "/tmp/share_delete$1.lock\n",
                  0755);
        // The plug-ins' limit of 2 seconds in real seconds: the lock probe runs whole.
        WriteFile("/.machine-fixture/ms-per-second", "1000\n");
    }

    // The count comes from the vector, so empty and null names are counted like the others. The
    // vector is taken by value and keeps the pointer array alive during the call.
    static int Delete(std::vector<const char *> names, int clean, MResult &mr) {
        return DRAVShareDelete(names.data(), static_cast<int>(names.size()), clean, &mr.p);
    }

    testsupport::Appliance appliance_;
};

}  // namespace

TEST_F(ShareDeletion, ExistingMissingAndEmptyNames) {
    MResult mr;
    QLIBCErrSet(0);
    // The call returns 0 although three of the five items fail: one deleted share is enough. The
    // codes in the multi-result tell the names apart.
    ASSERT_EQ(Delete({"data", "nosuch", "", nullptr, "docs"}, 1, mr), 0);
    EXPECT_EQ(mr.Items(),
              (std::vector<int>{0, DRAV_E_SHARE_NOENT, QLIBC_E_PARAM, QLIBC_E_PARAM, 0}));
    // The numbers are positions in the argument, counted from 1: "docs" is the fifth name and gets
    // _5, and NITEMS stays 5 although 3 and 4 have no variables. A missing name is still listed,
    // with an empty path and the status "normal".
    EXPECT_EQ(PluginEnv("pre"),
              (std::vector<std::string>{
                  "CLEAN_DATA=1", "NITEMS=5", "RESULT=0", "SHARE_NAME_1=data",
                  "SHARE_NAME_2=nosuch", "SHARE_NAME_5=docs", "SHARE_OP_RESULT_1=0x2A00",
                  "SHARE_OP_RESULT_2=0x1400", "SHARE_OP_RESULT_5=0x2A00",
                  "SHARE_PATH_1=/volume1/data", "SHARE_PATH_2=", "SHARE_PATH_5=/volume2/docs",
                  "SHARE_STATUS_1=normal", "SHARE_STATUS_2=normal", "SHARE_STATUS_5=normal"}))
        << "the empty names leave a gap in the numbers";
    // Between the phases only the results of the existing shares change, from 0x2A00 to 0x0000.
    // "nosuch" shows 0x1400 in both, and the paths are still given although the shares are gone.
    EXPECT_EQ(PluginEnv("post"),
              (std::vector<std::string>{
                  "CLEAN_DATA=1", "NITEMS=5", "RESULT=0", "SHARE_NAME_1=data",
                  "SHARE_NAME_2=nosuch", "SHARE_NAME_5=docs", "SHARE_OP_RESULT_1=0x0000",
                  "SHARE_OP_RESULT_2=0x1400", "SHARE_OP_RESULT_5=0x0000",
                  "SHARE_PATH_1=/volume1/data", "SHARE_PATH_2=", "SHARE_PATH_5=/volume2/docs",
                  "SHARE_STATUS_1=normal", "SHARE_STATUS_2=normal", "SHARE_STATUS_5=normal"}));
    EXPECT_FALSE(HasSection("data"));
    EXPECT_FALSE(HasSection("docs"));
    EXPECT_TRUE(HasSection("public"));
    DRAVSHARE *p = nullptr;
    EXPECT_EQ(DRAVShareGet("data", &p), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_NOENT);
    DRAVShareFree(p);
    EXPECT_FALSE(Exists("/volume1/data"));
    EXPECT_FALSE(Exists("/volume2/docs"));
    // The data moves into the "@tmp" of its own volume, so both volumes have to be watched.
    EXPECT_TRUE(WaitUntilEmpty("/volume1/@tmp")) << "the background removal of data";
    EXPECT_TRUE(WaitUntilEmpty("/volume2/@tmp")) << "the background removal of docs";
    EXPECT_EQ(ReadFile(kExports), ExportLine("/volume1/public"));
    const std::string info = ReadFile(kInfo);
    // Clearing the root goes together with switching the chroot off: the two keys have to change
    // as a pair.
    EXPECT_NE(info.find("ftpanonymousroot=\"\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find("ftpanonymouschroot=\"no\"\n"), std::string::npos) << info;
    char dest[64] = {};
    ASSERT_GT(USBCopyDestFolderKeyGet(DRAV_USBCOPY_TYPE_USB, dest, sizeof(dest)), 0);
    EXPECT_STREQ(dest, "public") << "the deleted destination falls back to the default";
}

TEST_F(ShareDeletion, KeepingTheDataAndCopyDestinationCase) {
    MResult mr;
    // The destination names "docs": "DOCS" deletes the share but resets nothing.
    ASSERT_EQ(Delete({"DOCS", "data"}, 0, mr), 0);
    EXPECT_EQ(mr.Items(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(HasSection("docs"));
    EXPECT_EQ(ReadFile("/volume2/docs/c.txt"), "gamma");
    EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "beta");
    // With the clean argument 0 nothing is moved, so no wait is needed before looking.
    EXPECT_TRUE(Entries("/volume1/@tmp").empty());
    char dest[64] = {};
    ASSERT_GT(USBCopyDestFolderKeyGet(DRAV_USBCOPY_TYPE_USB, dest, sizeof(dest)), 0);
    EXPECT_STREQ(dest, "docs");
    {
        SCOPED_TRACE("deleting \"public\" while it is the destination empties it");
        // "public" is the name the destination fell back to in the first test. Here it is itself
        // the deleted share, so no name is left to put in its place.
        WriteFile(kInfo, "usbcopyfolder=\"public\"\n");
        MResult again;
        ASSERT_EQ(Delete({"public"}, 0, again), 0);
        // The return is above 0 with an empty string too, so a caller has to look at the buffer
        // and not at the return alone.
        EXPECT_EQ(USBCopyDestFolderKeyGet(DRAV_USBCOPY_TYPE_USB, dest, sizeof(dest)), 1);
        EXPECT_STREQ(dest, "") << ReadFile(kInfo);
    }
}

TEST_F(ShareDeletion, ArgumentsAndNamesThatAllFail) {
    {
        SCOPED_TRACE("a count of 0 leaves the multi-result alone");
        MResult mr;
        const char *names[] = {"data"};
        EXPECT_EQ(DRAVShareDelete(names, 0, 1, &mr.p), 0);
        EXPECT_EQ(mr.p->nItems, 0);
    }
    {
        SCOPED_TRACE("NULL arguments");
        MResult mr;
        const char *names[] = {"data"};
        QLIBMRESULT *none = nullptr;
        // The code is reset before each call, so that the one read afterwards cannot stem from the
        // call before.
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareDelete(names, 1, 1, &none), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareDelete(names, 1, 1, nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareDelete(nullptr, 1, 1, &mr.p), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        EXPECT_EQ(DRAVShareDelete(names, -1, 1, &mr.p), -1);
    }
    {
        SCOPED_TRACE("no name exists: each item the lookup's code, no plug-in runs");
        MResult mr;
        // With no success among the items the call returns -1, in contrast to the mixed list of
        // the first test.
        EXPECT_EQ(Delete({"x", "y"}, 1, mr), -1);
        EXPECT_EQ(mr.Items(), (std::vector<int>{DRAV_E_SHARE_NOENT, DRAV_E_SHARE_NOENT}));
        EXPECT_FALSE(Exists("/tmp/share_delete--pre.env"));
        // This also covers the calls further up: they name "data" with the clean argument 1, and
        // none of them may have deleted it.
        EXPECT_TRUE(HasSection("data"));
    }
}

TEST_F(ShareDeletion, AMountBelowAShareKeepsItAndItsFiles) {
    testsupport::Mounts mounts;
    mounts.Tmpfs("below", "/volume1/data/mnt", 4);
    // Written after the mount, so the file lies on the tmpfs and not in the share's own folder
    // beneath it.
    WriteFile("/volume1/data/mnt/kept.txt", "other file system");
    testsupport::LogCapture log;
    MResult mr;
    ASSERT_EQ(Delete({"data", "docs"}, 1, mr), 0);
    // The refusal concerns one item. "docs" in the same call is deleted, so the call as a whole
    // returns 0.
    EXPECT_EQ(mr.Items(), (std::vector<int>{DRAV_E_SHARE_MOUNT_BELOW, 0}));
    EXPECT_TRUE(HasSection("data"));
    EXPECT_FALSE(HasSection("docs"));
    EXPECT_EQ(ReadFile("/volume1/data/mnt/kept.txt"), "other file system");
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(kExports), ExportLine("/volume1/data") + ExportLine("/volume1/public"));
    log.ExpectHasAll(
        {".*Fail to delete share \\(data, /volume1/data\\), because a mount point "
         "stays below it"});
    {
        SCOPED_TRACE("the mounted share alone: nothing processed, the POST run without the lock");
        (void)unlink("/tmp/share_delete--post.lock");
        // The lock file of the call before was unlinked first, so the "free" read below comes from
        // this call's POST run.
        MResult alone;
        QLIBCErrSet(0);
        EXPECT_EQ(Delete({"data"}, 1, alone), -1);
        EXPECT_EQ(alone.Items(), (std::vector<int>{DRAV_E_SHARE_MOUNT_BELOW}));
        // The lines are sorted: CLEAN_DATA, NITEMS and then RESULT, which puts the result at index
        // 2.
        EXPECT_EQ(PluginEnv("post")[2], "RESULT=-1");
        EXPECT_EQ(ReadFile("/tmp/share_delete--post.lock"), "free\n");
        EXPECT_EQ(ReadFile("/tmp/share_delete--pre.lock"), "free\n");
    }
    // The tmpfs has to go first, or the refusal below could be due to it and would say nothing
    // about the bind mount.
    mounts.UnmountAll();
    {
        SCOPED_TRACE("a folder outside the volumes bound into the share: kept whole");
        // rm --one-file-system, which removes the data moved away, compares
        // devices only and would empty a folder of its own file system.
        WriteFile("/srv/outside/kept", "not the share's");
        testsupport::MakeDirs("/volume1/data/bound");
        ASSERT_EQ(mount("/srv/outside", "/volume1/data/bound", nullptr, MS_BIND, nullptr), 0);
        MResult bound;
        EXPECT_EQ(Delete({"data"}, 1, bound), -1);
        EXPECT_EQ(bound.Items(), (std::vector<int>{DRAV_E_SHARE_MOUNT_BELOW}));
        EXPECT_EQ(ReadFile("/srv/outside/kept"), "not the share's");
        EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "alpha");
        // A mount left inside /volume1 would keep that volume busy when the fixture takes it down.
        ASSERT_EQ(umount("/volume1/data/bound"), 0);
    }
}

namespace {
// Takes the place of DRAVShareDBDelete in the next test. It fails for "data" alone and passes
// other names on, so one call meets both outcomes. The code set here is the one the item has to
// report.
int FailingDelete(DRAV_SHARE_DB *pDB, const char *szName) {
    if (strcmp(szName, "data") == 0) {
        QLIBCErrSet(QLIBC_E_DBDEL);
        return -1;
    }
    return DRAVShareDBDelete(pDB, szName);
}
}  // namespace

TEST_F(ShareDeletion, AFailedDatabaseDeleteGivesItsCodeAndTheDataBack) {
    // A file in a metadata folder, to show that the share's whole tree comes back and not just the
    // plain files.
    WriteFile("/volume1/data/@eaDir/a.txt@DravEAStream", "stream");
    testsupport::LogCapture log;
    MResult mr;
    const char *names[] = {"data", "docs"};
    ASSERT_EQ(drav::sharedel::ShareDeleteWith(names, 2, 1, &mr.p, FailingDelete), 0);
    EXPECT_EQ(mr.Items(), (std::vector<int>{QLIBC_E_DBDEL, 0}));
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "alpha");
    EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "beta");
    EXPECT_EQ(ReadFile("/volume1/data/@eaDir/a.txt@DravEAStream"), "stream");
    EXPECT_TRUE(WaitUntilEmpty("/volume2/@tmp"));
    EXPECT_TRUE(Entries("/volume1/@tmp").empty()) << "off the removal list";
    EXPECT_TRUE(HasSection("data"));
    EXPECT_EQ(ReadFile(kExports), ExportLine("/volume1/data") + ExportLine("/volume1/public"))
        << "the share's further steps are skipped";
    EXPECT_NE(ReadFile(kInfo).find("ftpanonymousroot=\"data\""), std::string::npos);
    log.ExpectHasAll({".*Failed to delete the share: data"});
}

TEST_F(ShareDeletion, AFailedFinalWriteLeavesEveryShare) {
    // The cache is current before the configuration folder turns read-only.
    DRAVSHARE *p = nullptr;
    // The lookup runs while the folder can still be written, so the deletion does not begin with a
    // cache that needs work.
    ASSERT_EQ(DRAVShareGet("data", &p), 0);
    DRAVShareFree(p);
    const std::string before = ReadFile(kSmbConf);
    // The folder is first bound onto itself to become a mount of its own. The remount below then
    // makes just this mount read-only and leaves the file system beneath it writable.
    ASSERT_EQ(mount("/usr/drav/etc", "/usr/drav/etc", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/usr/drav/etc", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
              0)
        << strerror(errno);
    MResult mr;
    // The result is kept and checked after the unmount. A failed assertion in between would leave
    // the configuration folder read-only for what runs next.
    int rc = Delete({"data", "nosuch", "docs"}, 1, mr);
    ASSERT_EQ(umount("/usr/drav/etc"), 0) << strerror(errno);
    EXPECT_EQ(rc, -1);
    // The failed write overrides the items' own outcomes: even "nosuch" reports
    // DRAV_E_SHARE_NOT_DELETED and not DRAV_E_SHARE_NOENT.
    EXPECT_EQ(mr.Items(), (std::vector<int>(3, DRAV_E_SHARE_NOT_DELETED)));
    EXPECT_EQ(ReadFile(kSmbConf), before);
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "alpha") << "the data is back at its path";
    EXPECT_EQ(ReadFile("/volume2/docs/c.txt"), "gamma");
    // No removal was started; one that was would run by now (the deletion
    // returns once its program runs): it ends before the data is looked at again.
    EXPECT_TRUE(testsupport::WaitUntil([] {
        return testsupport::ProcessesWith({"/bin/rm", "-rf"}, true).empty();
    }));
    EXPECT_EQ(ReadFile("/volume1/data/a.txt"), "alpha") << "no removal reached the data";
    EXPECT_EQ(ReadFile("/volume1/data/sub/b.txt"), "beta");
    EXPECT_EQ(ReadFile("/volume2/docs/c.txt"), "gamma");
    EXPECT_TRUE(Entries("/volume1/@tmp").empty());
    for (const char *name : {"data", "docs"}) {
        DRAVSHARE *got = nullptr;
        EXPECT_EQ(DRAVShareGet(name, &got), 0) << name << " is back in the cache";
        DRAVShareFree(got);
    }
    EXPECT_EQ(PluginEnv("post")[2], "RESULT=-1");
}

TEST_F(ShareDeletion, TheExportsLockIsHeldAroundTheRule) {
    // Taken before the deletion starts, so the rule's removal finds the lock held. That failure is
    // logged and does not fail the share: the call returns 0 with the exports unchanged.
    testsupport::NamedLockHolder holder(0x206);
    testsupport::LogCapture log;
    MResult mr;
    ASSERT_EQ(Delete({"data"}, 0, mr), 0);
    EXPECT_EQ(ReadFile(kExports), ExportLine("/volume1/data") + ExportLine("/volume1/public"))
        << "another writer holds the exports: the rule is not touched";
    log.ExpectHasAll({".*Failed to remove the rule of path: /volume1/data"});
}

TEST_F(ShareDeletion, AnEncryptedShareGoesWithItsKeysAndItsLowerDirectory) {
    testsupport::InstallEcryptfs(appliance_);
    appliance_.Defaults({{"supportNFS", "yes"}, {"usbcopy", "yes"}, {"support_s2s", "yes"}});
    appliance_.StandIn("/usr/drav/bin/s2s_rmWatchedShare");
    std::string conf = ReadFile(kSmbConf);
    // The value "show" marks a locked share, so nothing is mounted on /volume1/secret and the data
    // sits in /volume1/@secret@.
    WriteFile(kSmbConf, conf + "[secret]\n\tpath=/volume1/secret\n\tencryption=show\n");
    (void)unlink("/tmp/.db.dravshare.3810");
    testsupport::MakeDirs("/volume1/secret");
    WriteFile("/volume1/@secret@/ECRYPTFS_FNEK_ENCRYPTED.x", "ciphertext");
    WriteFile("/usr/drav/etc/.encrypt/secret", testsupport::ToyKeyFile("pass", "key"));
    MResult mr;
    ASSERT_EQ(Delete({"secret"}, 1, mr), 0);
    EXPECT_EQ(mr.Items(), (std::vector<int>{0}));
    EXPECT_FALSE(HasSection("secret"));
    EXPECT_FALSE(Exists("/usr/drav/etc/.encrypt/secret")) << "the key is gone";
    EXPECT_FALSE(Exists("/volume1/@secret@"));
    EXPECT_FALSE(Exists("/volume1/secret"));
    EXPECT_TRUE(WaitUntilEmpty("/volume1/@tmp")) << "the encrypted data removed in the background";
    bool watched = false;
    // Other tools may be called too, so the whole list is searched for one call with exactly these
    // arguments.
    for (const auto &call : testsupport::Appliance::Calls())
        watched =
            watched || call == std::vector<std::string>{"/usr/drav/bin/s2s_rmWatchedShare",
                                                        "secret", "/volume1/secret", "1", "1"};
    EXPECT_TRUE(watched) << "the watch list learns of an encrypted share's deletion";
}
