// Share encryption with the eCryptfs stand-ins: unlock and lock on a real bind
// mount, the key modes against toy key files, the export download, renames,
// key removal, hostile names and links, and no secret in any argument list,
// environment or log line.
#include <crypt.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cxx/log.h"
#include "drav/share_owners.h"
#include "include/drav_share.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/ecryptfs.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/share_fixture.h"
#include "support/two_volumes.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kKeyDir = "/usr/drav/etc/.encrypt";
constexpr const char *kPluginEnv = "/tmp/plugin.env";
// The length matters to KeyWriteByMode: a backup of 64 bytes is kept and one of another size is
// replaced, so a key file made from this password must not come to 64.
constexpr const char *kPassword = "Pw-secret-4242";  // no toy file of it is 64 bytes long
// Has to equal the salt the library uses when no setting gives one, since the expected wrapping
// phrases and keys are computed from it.
constexpr const char *kSalt = "Kq7vTz3w";

// The setting selects the method: "$1$" means MD5-crypt. The structure is zeroed because crypt_r
// expects that before its first use. A refused setting gives an empty string, which ExpectNoLeak
// does not accept as a secret.
std::string Md5(const std::string &phrase, const std::string &setting) {
    struct crypt_data data;
    memset(&data, 0, sizeof(data));
    const char *r = crypt_r(phrase.c_str(), setting.c_str(), &data);
    return r == nullptr ? "" : r;
}

// W(name) and the MD5-crypt string of a password under the salt.
std::string Wrap(const std::string &name, const std::string &salt = kSalt) {
    return Md5(name, "$1$" + salt);
}
// Wrap(name) serves as the setting here. It has the form "$1$Kq7vTz3w$" plus a hash, and crypt
// reads the salt up to the next "$", so the hash plays no part. The result is the same for every
// name under one salt, which is why a stored key stays valid after a rename.
std::string Crypted(const std::string &password, const std::string &name) {
    return Md5(password, Wrap(name));
}

// Backups lie beside the key as the name, "@" and a suffix. The "@" in the prefix leaves out the
// key file itself, and also a share whose name merely begins the same way.
std::vector<std::string> Backups(const std::string &name) {
    std::vector<std::string> out;
    for (const auto &entry : testsupport::ListTree(kKeyDir))
        if (entry.rfind(name + "@", 0) == 0) out.push_back(entry);
    return out;
}

// On a tmpfs volume, or on the real volumes that the share set needs.
template <class Volumes>
class EncryptionFixture : public Volumes {
  protected:
    void SetUp() override {
        testsupport::Appliance appliance;
        if constexpr (std::is_same_v<Volumes, ::testing::Test>) {
            appliance.Volume("/volume1", 16);
        } else {
            Volumes::SetUp();
            // A skip or a failed assertion in the base returns from the base SetUp alone, so it
            // has to be asked about here. The this-> is needed because the base is a template
            // parameter.
            if (this->IsSkipped() || this->HasFatalFailure()) return;
        }
        appliance.StandIn("/usr/drav/bin/dravkvxnotify");
        testsupport::InstallEcryptfs(appliance);
        // A plug-in of the event that dumps its environment on every run.
        WriteFile("/usr/libexec/share_encryption_action/dump",
                  "#!/bin/sh\nif [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "{ echo \"== $1\"; env; } >> " +
                      std::string(kPluginEnv) + "\n",
                  0755);
        testsupport::MakeDirs("/usr/drav/etc");
        testsupport::MakeDirs("/volume1/s");
        // The starting state of most tests: encrypted and locked, with the mount point present and
        // no key file yet. An unlock from here is a first unlock.
        share_ = MakeShare("s", "/volume1/s", DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED);
    }
    void TearDown() override {
        // A test that stops halfway may leave the share mounted. The mount has to go before the
        // base class takes its volumes down.
        if (testsupport::IsMounted("/volume1/s")) (void)system("/bin/umount /volume1/s");
        if constexpr (!std::is_same_v<Volumes, ::testing::Test>) Volumes::TearDown();
    }

    // The template is a local whose strings are borrowed. The record that DRAVShareAlloc makes
    // from it belongs to the returned pointer.
    static drav::SharePtr MakeShare(const char *name, const char *path, unsigned status) {
        DRAVSHARE t = testsupport::ShareTemplate({.name = name,
                                                  .comment = "",
                                                  .path = path,
                                                  .noAccess = "",
                                                  .write = "",
                                                  .read = "",
                                                  .fType = DRAV_SHARE_FTYPE_RW,
                                                  .fBrowseable = 1,
                                                  .status = status,
                                                  .lenEncKey = 32});
        return drav::SharePtr(DRAVShareAlloc(&t));
    }

    // Zeroed first, so that fields a test does not set, such as the paths, start out empty. The
    // record is lent and not handed over: share_ keeps it, and an argument built before share_ is
    // replaced must not be used afterwards. Tests that want the share looked up by name set pShare
    // to null.
    DRAV_SHARE_ENC_ACTION_ARG Arg(const char *name, int mode, const char *password = kPassword) {
        DRAV_SHARE_ENC_ACTION_ARG a;
        memset(&a, 0, sizeof(a));
        snprintf(a.name, sizeof(a.name), "%s", name);
        snprintf(a.password, sizeof(a.password), "%s", password);
        a.keyMode = mode;
        a.keyLength = 32;
        a.pShare = share_.get();
        return a;
    }

    // The key file of s as a toy file, written without the library.
    void KeyFile(const std::string &name, const std::string &pass, const std::string &key) {
        // The first string is the phrase that wraps the file, the second the secret stored in it.
        // Building the file here keeps the tests of reading apart from the library's own writing.
        WriteFile(std::string(kKeyDir) + "/" + name, testsupport::ToyKeyFile(pass, key), 0600);
    }

    // The order of the calls is kept, so back() is the latest call of a tool.
    std::vector<std::vector<std::string>> CallsOf(const std::string &tool) const {
        std::vector<std::vector<std::string>> out;
        for (const auto &c : testsupport::Appliance::Calls())
            if (!c.empty() && c[0] == tool) out.push_back(c);
        return out;
    }

    // None of the secrets in any stand-in's arguments or environment, any
    // plug-in's environment or any log line.
    void ExpectNoLeak(const std::vector<std::string> &secrets) const {
        const std::vector<std::pair<std::string, std::string>> places = {
            {"calls", Exists(testsupport::kCallLog) ? ReadFile(testsupport::kCallLog) : ""},
            {"stand-in environments",
             Exists(testsupport::kEcryptfsEnvLog) ? ReadFile(testsupport::kEcryptfsEnvLog) : ""},
            {"plug-in environments", Exists(kPluginEnv) ? ReadFile(kPluginEnv) : ""}};
        for (const auto &secret : secrets) {
            // An empty string is found at position 0 of any text, so the searches below would
            // report a leak that is none.
            ASSERT_FALSE(secret.empty());
            for (const auto &[what, text] : places)
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << what;
            for (const auto &line : log_.Texts())
                EXPECT_EQ(line.find(secret), std::string::npos) << secret << " logged: " << line;
        }
    }

    // The library writes into this record: after an action the tests read the new status and key
    // length from it.
    drav::SharePtr share_;
    // A member, so it is in place before SetUp runs and ExpectNoLeak can look at the whole test's
    // lines.
    testsupport::LogCapture log_;
};

using ShareEncryption = EncryptionFixture<::testing::Test>;
using ShareEncryptionOnVolumes = EncryptionFixture<testsupport::TwoVolumes>;

TEST_F(ShareEncryption, FirstUnlockWritesTheKeyAndItsBackupAndMountsThroughAPipe) {
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), 0) << std::hex << QLIBCErrGet();

    std::string pass, key;
    // With no key file there is nothing to check the password against, so the unlock writes one.
    // Mode 3 stores the MD5-crypt string, not the password, wrapped with a phrase made from the
    // share's name.
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/s", &pass, &key));
    EXPECT_EQ(pass, Wrap("s"));
    EXPECT_EQ(key, Crypted(kPassword, "s"));
    ASSERT_EQ(Backups("s").size(), 1u);
    EXPECT_EQ(ReadFile(std::string(kKeyDir) + "/" + Backups("s")[0]),
              ReadFile("/usr/drav/etc/.encrypt/s"));
    struct stat st;
    // SetUp makes /usr/drav/etc and no more, so this folder and its mode are the library's doing.
    ASSERT_EQ(stat(kKeyDir, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    auto mounts = CallsOf("/usr/drav/sbin/mount.ecryptfs");
    ASSERT_EQ(mounts.size(), 1u);
    ASSERT_EQ(mounts[0].size(), 5u);
    // The lower directory and the share path, as the walk opened them.
    EXPECT_EQ(mounts[0][1], "/volume1/@s@");
    EXPECT_EQ(mounts[0][2], "/volume1/s");
    testsupport::ExpectEcryptfsGivenWalked();
    EXPECT_EQ(mounts[0][3], "-o");
    // passphrase_passwd_fd=0 makes the program read the passphrase from standard input. That keeps
    // it out of the argument list, which other processes can see.
    EXPECT_EQ(mounts[0][4],
              "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=32,"
              "ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto=y");
    // The passphrase came only through the descriptor the options name.
    std::vector<std::vector<std::string>> inputs = testsupport::EcryptfsInputs();
    // The mount gets the password as typed, while the key file holds its MD5-crypt string.
    EXPECT_EQ(inputs.back(), (std::vector<std::string>{"mount.ecryptfs", kPassword}));

    // A real mount: what is written in the share lands in the lower directory.
    EXPECT_TRUE(testsupport::IsMounted("/volume1/s"));
    WriteFile("/volume1/s/file", "data");
    EXPECT_EQ(ReadFile("/volume1/@s@/file"), "data");
    // The mask 3 takes in the encrypted and the locked bit. After an unlock the first stays set
    // and the second is cleared.
    EXPECT_EQ(share_->status & 3, unsigned(DRAV_SHARE_ENCRYPTED));
    EXPECT_EQ(share_->lenEncKey, 32);

    // The plug-ins ran before and after with the share and the result.
    std::string env = ReadFile(kPluginEnv);
    // The dump appends to one file on each run, so the texts of both phases are found in it.
    for (const char *want : {"== --pre", "== --post", "SHARE_NAME=s", "SHARE_PATH=/volume1/s",
                             "ENC_ACTION=decrypt", "RESULT=0"})
        EXPECT_NE(env.find(want), std::string::npos) << want;
    ExpectNoLeak({kPassword, Wrap("s"), Crypted(kPassword, "s"), kSalt});
}

TEST_F(ShareEncryption, AWrongPasswordIsRefusedWithoutAMount) {
    // The stored key is what makes this a check. Without the file the unlock would be a first one
    // and would take the given password as the new key.
    KeyFile("s", Wrap("s"), Crypted(kPassword, "s"));
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3, "not-the-password");
    EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xA800);
    EXPECT_TRUE(CallsOf("/usr/drav/sbin/mount.ecryptfs").empty());
    EXPECT_FALSE(testsupport::IsMounted("/volume1/s"));
    // The plug-ins hear of the failure below, but the record keeps both bits: a refused password
    // changes nothing about the share.
    EXPECT_EQ(share_->status & 3, unsigned(DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED));
    EXPECT_NE(ReadFile(kPluginEnv).find("RESULT=-1"), std::string::npos);
    ExpectNoLeak({"not-the-password", kPassword, Wrap("s"), Crypted(kPassword, "s")});
}

// A mount that fails leaves the share locked.
TEST_F(ShareEncryption, AFailedMountLeavesTheShareLocked) {
    testsupport::Appliance().StandIn("/usr/drav/sbin/mount.ecryptfs", "exit 32");
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    // One call: a failed mount is not tried again.
    EXPECT_EQ(CallsOf("/usr/drav/sbin/mount.ecryptfs").size(), 1u);
    EXPECT_EQ(share_->status & 3, unsigned(DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED));
    EXPECT_TRUE(log_.Has(".*decrypt\\(s\\) failed\\."));
    EXPECT_NE(ReadFile(kPluginEnv).find("RESULT=-1"), std::string::npos);
}

TEST_F(ShareEncryption, LockUnmountsAndRemovesTheMountPoint) {
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), 0);
    WriteFile("/volume1/s/file", "data");
    // Locking needs neither a key mode nor a password, hence the 0 and the empty string.
    DRAV_SHARE_ENC_ACTION_ARG l = Arg("s", 0, "");
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, &l), 0) << std::hex << QLIBCErrGet();
    EXPECT_FALSE(testsupport::IsMounted("/volume1/s"));
    // The mount point is removed with the lock, and the data remains in the lower directory, as
    // the next check shows.
    EXPECT_FALSE(Exists("/volume1/s"));
    EXPECT_EQ(ReadFile("/volume1/@s@/file"), "data");
    EXPECT_EQ(share_->status & 3, unsigned(DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED));
    // "@u" is the user's keyring. It is cleared so that the kernel does not keep the mount's keys
    // after the lock.
    EXPECT_EQ(CallsOf("/usr/drav/sbin/keyctl").back(),
              (std::vector<std::string>{"/usr/drav/sbin/keyctl", "clear", "@u"}));
    EXPECT_NE(ReadFile(kPluginEnv).find("ENC_ACTION=encrypt"), std::string::npos);

    // A locked share is left as it is.
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, &l), 0);
    EXPECT_TRUE(log_.Has(".*\\[s\\] is not a decrypted share\\."));
    ExpectNoLeak({kPassword, Wrap("s"), Crypted(kPassword, "s")});
}

TEST_F(ShareEncryption, AMountPointThatIsNotEmptyIsMovedAsideOnTheVolume) {
    // The status has to say unlocked, or the lock would stop at its first check and never reach
    // the folder.
    share_->status = DRAV_SHARE_ENCRYPTED;  // unlocked, but nothing mounted
    WriteFile("/volume1/s/left", "x");
    DRAV_SHARE_ENC_ACTION_ARG l = Arg("s", 0, "");
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, &l), 0);
    EXPECT_FALSE(Exists("/volume1/s"));
    std::vector<std::string> moved;
    // The tree lists files inside the moved folder as well, so names with a slash are left out.
    // What remains is "s_" and six more characters, eight in all.
    for (const auto &e : testsupport::ListTree("/volume1"))
        if (e.rfind("s_", 0) == 0 && e.find('/') == std::string::npos) moved.push_back(e);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].size(), 8u);
    EXPECT_EQ(ReadFile("/volume1/" + moved[0] + "/left"), "x");
    auto notes = CallsOf("/usr/drav/bin/dravkvxnotify");
    // Moving the folder is told to the administrators once, with the share's name as the last
    // argument.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (std::vector<std::string>{"/usr/drav/bin/dravkvxnotify", "@administrators",
                                                  "syschecker:title",
                                                  "syschecker:service_link_invalid", "s"}));
}

// The mount point and the lower directory are entered without a link: a link
// in the place of either is refused before anything is mounted or made.
TEST_F(ShareEncryption, AMountThroughALinkIsRefused) {
    for (const char *link : {"/volume1/s", "/volume1/@s@"}) {
        SCOPED_TRACE(link);
        WriteFile("/srv/outside/kept", "kept");
        // An unusual mode, so that a change of mode made through the link would show below.
        ASSERT_EQ(chmod("/srv/outside", 0750), 0);
        // Both folders are cleared in each round, since only one of the two names is to be a link.
        // Removing a name that is absent is no error here.
        for (const char *dir : {"/volume1/s", "/volume1/@s@"}) std::filesystem::remove(dir);
        testsupport::PlantLink("/srv/outside", link);
        DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_SHARE_PATH);
        EXPECT_TRUE(CallsOf("/usr/drav/sbin/mount.ecryptfs").empty());
        EXPECT_FALSE(testsupport::IsMounted("/srv/outside"));
        EXPECT_EQ(testsupport::ModeOf("/srv/outside"), 0750u);
        EXPECT_EQ(testsupport::ListTree("/srv/outside"), std::vector<std::string>{"kept"});
        // The link itself stays where it is: the refusal does not tidy it away.
        EXPECT_EQ(testsupport::LinkOf(link), "/srv/outside");
        EXPECT_EQ(share_->status & 3, unsigned(DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED));
        // Cleared for the next round, which plants its link at the other name.
        ASSERT_EQ(unlink(link), 0);
    }
}

// A link put on the share's path after the walk, as another account could
// while the mount program starts, does not move the mount onto its target,
// nor does a link at an unmounted share's path aim the lock's forced unmount at
// another mount.
TEST_F(ShareEncryption, ALinkSwappedInMountsAndUnmountsNothingElsewhere) {
    // A mount of its own, so that an unmount that followed the link would have something to take
    // away.
    testsupport::MountTmpfs("outside", "/srv/outside", 1);
    const testsupport::Victim victim("/srv/outside/victim");
    // The account that makes the swap needs write permission on the volume's folder to rename the
    // share and to put a link in its place.
    ASSERT_EQ(chmod("/volume1", 0777), 0);
    // The swap at the mount program's start, by another account.
    testsupport::Appliance().StandIn(
        "/usr/drav/sbin/mount.ecryptfs",
        "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c "
        "'mv /volume1/s /volume1/s.moved && ln -s /srv/outside /volume1/s' || exit 9\n"
        "exec /bin/mount --bind \"$1\" \"$2\"");
    // The return is not checked, because the call may succeed or fail. What counts is where the
    // mount ended up.
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    (void)DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a);
    EXPECT_EQ(testsupport::LinkOf("/volume1/s"), "/srv/outside");
    EXPECT_FALSE(testsupport::IsMounted("/volume1/s"));
    EXPECT_TRUE(testsupport::IsMounted("/volume1/s.moved")) << "on the folder that was walked";
    EXPECT_EQ(testsupport::ListTree("/srv/outside"), std::vector<std::string>{"victim"});
    EXPECT_TRUE(victim.Kept());
    (void)system("/bin/umount /volume1/s.moved");

    // The unlocked status lets the lock go on to its unmount, although nothing of this share is
    // mounted any more.
    share_->status = DRAV_SHARE_ENCRYPTED;  // unlocked, its path now the link
    DRAV_SHARE_ENC_ACTION_ARG l = Arg("s", 0, "");
    (void)DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, &l);
    EXPECT_TRUE(testsupport::IsMounted("/srv/outside"));
    EXPECT_EQ(testsupport::LinkOf("/volume1/s"), "/srv/outside");
    EXPECT_TRUE(victim.Kept());
    (void)system("/bin/umount /srv/outside");
}

// Which stored key each mode writes and how each mode verifies a password.
TEST_F(ShareEncryption, KeyModes) {
    // One row of the table. The argument is read and written by the call, so a row gives both the
    // mode and password handed in and the ones expected afterwards. Numbers that a row leaves out
    // are 0, which stands for success and no error code.
    struct Case {
        const char *what;
        const char *storedKey;  // "" no key file; "crypt" the password's MD5-crypt string
        unsigned status = 0;    // of the share
        int mode = 0;
        const char *password;
        int result = 0, code = 0, modeAfter = 0;
        const char *passwordAfter;  // "crypt" as above
    };
    // Mode 2 compares the stored key with the password, mode 3 with its MD5-crypt string. Mode 1
    // becomes 2 for an auto-decrypt share and 3 otherwise: the row with a stored password and no
    // auto-decrypt turns into 3, compares the MD5-crypt string with the plain password and fails
    // with 0xA800. Mode 4 compares nothing and returns the stored key in the password field.
    const Case cases[] = {
        {.what = "2 right",
         .storedKey = kPassword,
         .mode = 2,
         .password = kPassword,
         .modeAfter = 2,
         .passwordAfter = kPassword},
        {.what = "2 wrong",
         .storedKey = kPassword,
         .mode = 2,
         .password = "other",
         .result = -1,
         .code = 0xA800,
         .modeAfter = 2,
         .passwordAfter = "other"},
        {.what = "3 right",
         .storedKey = "crypt",
         .mode = 3,
         .password = kPassword,
         .modeAfter = 3,
         .passwordAfter = kPassword},
        {.what = "3 wrong",
         .storedKey = "crypt",
         .mode = 3,
         .password = "other",
         .result = -1,
         .code = 0xA800,
         .modeAfter = 3,
         .passwordAfter = "other"},
        {.what = "1 auto-decrypt",
         .storedKey = kPassword,
         .status = DRAV_SHARE_AUTODECRYPT,
         .mode = 1,
         .password = kPassword,
         .modeAfter = 2,
         .passwordAfter = kPassword},
        {.what = "1 not auto",
         .storedKey = "crypt",
         .mode = 1,
         .password = kPassword,
         .modeAfter = 3,
         .passwordAfter = kPassword},
        {.what = "1 not auto, a stored password",
         .storedKey = kPassword,
         .mode = 1,
         .password = kPassword,
         .result = -1,
         .code = 0xA800,
         .modeAfter = 3,
         .passwordAfter = kPassword},
        {.what = "4 gives the stored key",
         .storedKey = "crypt",
         .mode = 4,
         .password = "",
         .modeAfter = 4,
         .passwordAfter = "crypt"},
        {.what = "4 without a key file",
         .storedKey = "",
         .mode = 4,
         .password = "",
         .result = -1,
         .code = 0xA900,
         .modeAfter = 4,
         .passwordAfter = ""},
        {.what = "0",
         .storedKey = kPassword,
         .password = kPassword,
         .result = -1,
         .code = 0x0D00,
         .passwordAfter = kPassword},
        {.what = "6",
         .storedKey = kPassword,
         .mode = 6,
         .password = kPassword,
         .result = -1,
         .code = 0x0D00,
         .modeAfter = 6,
         .passwordAfter = kPassword},
    };
    const std::string crypted = Crypted(kPassword, "s");
    auto expand = [&](const char *v) { return std::string(v) == "crypt" ? crypted : v; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (void)unlink("/usr/drav/etc/.encrypt/s");
        // An empty entry means no key file at all, which differs from a file with an empty key.
        if (*c.storedKey != '\0') KeyFile("s", Wrap("s"), expand(c.storedKey));
        share_->status = DRAV_SHARE_ENCRYPTED | c.status;
        DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", c.mode, c.password);
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_VERIFY, &a), c.result);
        // Nothing resets the code between rows, so a 0 after a failing row shows that the call
        // clears it itself.
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(a.keyMode, c.modeAfter);
        EXPECT_EQ(std::string(a.password), expand(c.passwordAfter));
        // A refused mode ends the call early, so the path is checked in the other rows alone.
        if (c.code != 0x0D00) {
            EXPECT_EQ(std::string(a.keyFilePath), "/usr/drav/etc/.encrypt/s");
        }
    }
    ExpectNoLeak({kPassword, Wrap("s"), crypted});
}

TEST_F(ShareEncryption, KeyWriteByMode) {
    // 2 stores the password and makes the backup; 3 the MD5-crypt string.
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 2);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &a), 0);
    std::string pass, key;
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/s", &pass, &key));
    EXPECT_EQ(pass, Wrap("s"));
    EXPECT_EQ(key, kPassword);
    // The first write of a key makes the backup too, just as the first unlock does.
    ASSERT_EQ(Backups("s").size(), 1u);
    EXPECT_TRUE(log_.Has(".*first mount enc share\\[s\\], backup key file\\[.*"));

    // 4 turns the stored password into its MD5-crypt string; the backup,
    // whose size is not 64, is replaced.
    DRAV_SHARE_ENC_ACTION_ARG b = Arg("s", 4, "");
    // No password is given: mode 4 reads the one stored by the step before and writes it back in
    // the other form.
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &b), 0);
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/s", &pass, &key));
    EXPECT_EQ(key, Crypted(kPassword, "s"));
    ASSERT_EQ(Backups("s").size(), 1u);
    EXPECT_EQ(ReadFile(std::string(kKeyDir) + "/" + Backups("s")[0]),
              ReadFile("/usr/drav/etc/.encrypt/s"));
    EXPECT_TRUE(log_.Has(".*share\\[s\\] restore key file"));

    // 3 keeps an existing backup; 1 writes nothing.
    const std::string backup = ReadFile(std::string(kKeyDir) + "/" + Backups("s")[0]);
    // A write does not check the new password against the stored key. The key file is replaced
    // while the backup keeps the old key.
    DRAV_SHARE_ENC_ACTION_ARG c = Arg("s", 3, "new-password");
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &c), 0);
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/s", &pass, &key));
    EXPECT_EQ(key, Crypted("new-password", "s"));
    EXPECT_EQ(ReadFile(std::string(kKeyDir) + "/" + Backups("s")[0]), backup);
    DRAV_SHARE_ENC_ACTION_ARG d = Arg("s", 1);
    EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &d), -1);

    // 4 keeps a backup of 64 bytes.
    KeyFile("s", Wrap("s"), kPassword);
    ASSERT_EQ(unlink((std::string(kKeyDir) + "/" + Backups("s")[0]).c_str()), 0);
    // With the other backup gone, this file of 64 bytes is the only one. Its name and its content
    // have to be the same after the write.
    WriteFile("/usr/drav/etc/.encrypt/s@1", std::string(64, 'b'));
    DRAV_SHARE_ENC_ACTION_ARG e = Arg("s", 4, "");
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &e), 0);
    EXPECT_EQ(Backups("s"), std::vector<std::string>{"s@1"});
    EXPECT_EQ(ReadFile("/usr/drav/etc/.encrypt/s@1"), std::string(64, 'b'));
    ExpectNoLeak({kPassword, "new-password", Wrap("s"), Crypted(kPassword, "s")});
}

TEST_F(ShareEncryption, ABackupCopyThatFailsIsLogged) {
    // The copy fails (a key path that is a link is never copied through): the
    // key is written all the same, the lost backup is told.
    WriteFile("/usr/drav/etc/.encrypt/elsewhere", "", 0600);
    // The link takes the key file's own path, which is the source of the backup copy.
    testsupport::PlantLink("/usr/drav/etc/.encrypt/elsewhere", "/usr/drav/etc/.encrypt/s");
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 2);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &a), 0);
    EXPECT_TRUE(Exists("/usr/drav/etc/.encrypt/s"));
    EXPECT_TRUE(Backups("s").empty());
    // The suffix after "@" is a number, which is the form that Backups looks for.
    log_.ExpectHasAll({".*cp /usr/drav/etc/.encrypt/s /usr/drav/etc/.encrypt/s@[0-9]+ failed"});
}

// The salt is a setting of the key material file; the built-in value when it
// is absent, and a malformed one fails before any key file is written.
TEST_F(ShareEncryption, TheSaltIsASetting) {
    // Eight characters, among them "/" and ".", which belong to the alphabet of crypt salts.
    WriteFile("/etc.defaults/dravcrypt.conf", "share_key_salt=\"abcd/.12\"\n", 0600);
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &a), 0);
    std::string pass, key;
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/usr/drav/etc/.encrypt/s", &pass, &key));
    EXPECT_EQ(pass, Wrap("s", "abcd/.12"));
    EXPECT_EQ(key, Md5(kPassword, Wrap("s", "abcd/.12")));
    ExpectNoLeak({"abcd/.12"});

    // Each value breaks one rule: "short" has 5 characters, "toolong12" has 9, and "bad$salt" has
    // the right 8 but contains the "$" that separates the fields of a crypt string.
    for (const char *bad : {"short", "toolong12", "bad$salt"}) {
        SCOPED_TRACE(bad);
        WriteFile("/etc.defaults/dravcrypt.conf", std::string("share_key_salt=\"") + bad + "\"\n",
                  0600);
        (void)unlink("/usr/drav/etc/.encrypt/s");
        // The key left by the round or the write before was unlinked first, so the absence checked
        // below is this call's result.
        DRAV_SHARE_ENC_ACTION_ARG b = Arg("s", 3);
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &b), -1);
        EXPECT_FALSE(Exists("/usr/drav/etc/.encrypt/s"));
        EXPECT_TRUE(log_.Has(".*share_key_salt in /etc\\.defaults/dravcrypt\\.conf is malformed"));
    }
}

TEST_F(ShareEncryption, RenameRewrapsTheKeyFileForTheNewName) {
    KeyFile("s", Wrap("s"), Crypted(kPassword, "s"));
    WriteFile("/usr/drav/etc/.encrypt/s@100", "backup");
    for (const char *to : {"t", "T"}) {  // a new name, then one that differs in case only
        SCOPED_TRACE(to);
        // A copy, because share_ is replaced at the end of the round and its record goes with the
        // old name.
        const std::string from = share_->szName;
        DRAV_SHARE_ENC_ACTION_ARG a = Arg(to, 0, "");
        // The argument carries the new name and the record the old one. The key file is wrapped
        // with a phrase made from the name, so moving it is not enough: the phrase has to change
        // as well.
        ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_RENAME, &a), 0)
            << std::hex << QLIBCErrGet();
        // Both phrases go in through standard input, the old one first. The argument list below
        // holds just the path of the key file.
        EXPECT_EQ(testsupport::EcryptfsInputs().back(),
                  (std::vector<std::string>{"ecryptfs-rewrap-passphrase", Wrap(from), Wrap(to)}));
        auto calls = CallsOf("/usr/drav/sbin/ecryptfs-rewrap-passphrase");
        EXPECT_EQ(calls.back(),
                  (std::vector<std::string>{"/usr/drav/sbin/ecryptfs-rewrap-passphrase",
                                            "/usr/drav/etc/.encrypt/" + from}));
        std::string pass, key;
        ASSERT_TRUE(testsupport::ReadToyKeyFile(std::string(kKeyDir) + "/" + to, &pass, &key));
        EXPECT_EQ(pass, Wrap(to));
        // The stored key is the same as before. The salt is all that enters it from the wrapping
        // phrase, so the value computed for "s" also holds under "t" and "T".
        EXPECT_EQ(key, Crypted(kPassword, "s"));
        EXPECT_FALSE(Exists(std::string(kKeyDir) + "/" + from));
        // The record is remade by hand, so that the second round renames from "t".
        share_ = MakeShare(to, "/volume1/s", DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED);
    }
    // Backups are not renamed: the file keeps the old name and its content.
    EXPECT_EQ(ReadFile("/usr/drav/etc/.encrypt/s@100"), "backup");
    // Equal names change nothing.
    const size_t before = testsupport::Appliance::Calls().size();
    DRAV_SHARE_ENC_ACTION_ARG same = Arg("T", 0, "");
    EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_RENAME, &same), 0);
    // The count is the same, so no tool was started for a rename to the same name.
    EXPECT_EQ(testsupport::Appliance::Calls().size(), before);
    ExpectNoLeak({Wrap("s"), Wrap("t"), Wrap("T"), Crypted(kPassword, "s")});
}

TEST_F(ShareEncryption, ExportDownloadGoesToStandardOutput) {
    // Mode 5 writes an export file in place of the share's key. Its wrapping phrase is "$1$" and
    // the salt, with no share name in it, and it holds the password itself.
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 5);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &a), 0);
    std::string pass, key;
    ASSERT_TRUE(testsupport::ReadToyKeyFile("/tmp/.exportkey.s", &pass, &key));
    EXPECT_EQ(pass, std::string("$1$") + kSalt);
    EXPECT_EQ(key, kPassword);
    struct stat st;
    ASSERT_EQ(lstat("/tmp/.exportkey.s", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Read now, because the download removes the file once it is sent.
    const std::string file = ReadFile("/tmp/.exportkey.s");

    auto download = [&](const char *out) {
        // Descriptor 1 is redirected for good, so this runs in a child and the test program keeps
        // its own output.
        return testsupport::InChild([&] {
            int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Text still buffered for standard output would otherwise be written into the download
            // file.
            fflush(stdout);
            if (fd < 0 || dup2(fd, 1) != 1) return 100;
            DRAV_SHARE_ENC_ACTION_ARG e = Arg("s", 0, "");
            int r = DRAVShareEncryptionAction(DRAV_SHARE_ENC_EXPORT, &e);
            // An exit status carries 8 bits, so the code is shifted down: 0x0700 comes back as
            // 0x07.
            return r == 0 ? 0 : QLIBCErrGet() >> 8;
        });
    };
    ASSERT_EQ(download("/tmp/download"), 0);
    // The header lines are part of the output. An empty line ends them, and the bytes of the key
    // file follow unchanged.
    EXPECT_EQ(ReadFile("/tmp/download"),
              "Content-Type:application/octet-stream\n"
              "Content-Disposition:inline; filename=\"s.key\"\n\n" +
                  file);
    EXPECT_FALSE(Exists("/tmp/.exportkey.s"));

    // Without an export file: 0x0700 and nothing written.
    EXPECT_EQ(download("/tmp/download2"), 0x07);
    EXPECT_EQ(ReadFile("/tmp/download2"), "");
    ExpectNoLeak({kPassword, std::string("$1$") + kSalt});
}

// An imported export file checked against the share's own key, then removed.
TEST_F(ShareEncryption, AnImportedKeyIsCheckedAgainstTheSharesKey) {
    KeyFile("s", Wrap("s"), Crypted(kPassword, "s"));
    // The share's key file holds an MD5-crypt string and the import a plain password. The first
    // pair matches once the password is converted, the second does not.
    for (const auto &[exported, result] :
         std::vector<std::pair<std::string, int>>{{kPassword, 0}, {"other", -1}}) {
        WriteFile("/tmp/import.key", testsupport::ToyKeyFile(std::string("$1$") + kSalt, exported));
        DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 5, "");
        snprintf(a.keyFilePath, sizeof(a.keyFilePath), "/tmp/import.key");
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_VERIFY, &a), result);
        // The import turns the argument into an ordinary mode 3 check with the password taken from
        // the file. Mode and password are filled in on failure too, and the file is removed in
        // both cases.
        EXPECT_EQ(a.keyMode, 3);
        EXPECT_EQ(std::string(a.password), exported);
        EXPECT_FALSE(Exists("/tmp/import.key"));
    }
}

// A link planted at the export file's name is replaced by a file of root's
// when the key is written and never followed when it is sent.
TEST_F(ShareEncryption, ALinkAtTheExportFileIsNotFollowed) {
    WriteFile("/etc/victim", "keep me\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/.exportkey.s"), 0);
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 5);
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_WRITE, &a), 0);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep me\n");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/.exportkey.s", &st), 0);
    // lstat looks at the name itself, so a link still in place would show up as one.
    EXPECT_TRUE(S_ISREG(st.st_mode));

    ASSERT_EQ(unlink("/tmp/.exportkey.s"), 0);
    ASSERT_EQ(symlink("/etc/victim", "/tmp/.exportkey.s"), 0);
    int status = testsupport::InChild([&] {
        int fd = open("/tmp/download", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        fflush(stdout);
        if (fd < 0 || dup2(fd, 1) != 1) return 100;
        DRAV_SHARE_ENC_ACTION_ARG e = Arg("s", 0, "");
        return DRAVShareEncryptionAction(DRAV_SHARE_ENC_EXPORT, &e) == 0 ? 0 : QLIBCErrGet() >> 8;
    });
    // A link gives the same code as an absent export file, and nothing is sent, not even the
    // header lines.
    EXPECT_EQ(status, 0x07);
    EXPECT_EQ(ReadFile("/tmp/download"), "");
    EXPECT_EQ(ReadFile("/etc/victim"), "keep me\n");
}

// Hostile names are refused before any key or export path exists.
TEST_F(ShareEncryption, NamesThatLeaveTheKeyDirectoryAreRefused) {
    // The file that "../x" would lead to from the key folder. Its content is checked at the end.
    WriteFile("/usr/drav/etc/x", "outside");
    for (const char *name : {"../x", "..", ".", "a/b"}) {
        for (int action : {1, 2, 3, 4, 5, 7, 8, 9}) {
            SCOPED_TRACE(std::string(name) + " action " + std::to_string(action));
            DRAV_SHARE_ENC_ACTION_ARG a = Arg(name, 3);
            EXPECT_EQ(DRAVShareEncryptionAction(action, &a), -1);
            EXPECT_EQ(QLIBCErrGet(), 0x0D00);
        }
        // Action 7 checks the old name too.
        drav::SharePtr old = MakeShare("s", "/volume1/s", 3);
        old->szName = const_cast<char *>(name);
        DRAV_SHARE_ENC_ACTION_ARG r = Arg("t", 0, "");
        r.pShare = old.get();
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_RENAME, &r), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    }
    EXPECT_EQ(ReadFile("/usr/drav/etc/x"), "outside");
    // No tool was started for these names, and the key folder was not even created: the name is
    // checked before anything else happens.
    EXPECT_TRUE(testsupport::Appliance::Calls().empty());
    EXPECT_FALSE(Exists(kKeyDir));
    for (const auto &entry : testsupport::ListTree("/tmp"))
        EXPECT_NE(entry.rfind(".exportkey", 0), 0u) << entry;
}

TEST_F(ShareEncryption, RemovingTheKeysGivesTheShareItsLowerDirectory) {
    // The two actions have to agree in what they leave on disk, so both run through the same
    // checks.
    for (int action : {DRAV_SHARE_ENC_KEY_REMOVE, DRAV_SHARE_ENC_KEY_REMOVE_DELETE}) {
        SCOPED_TRACE(action);
        testsupport::MakeDirs("/volume1/s");
        // The round before changed the record, so it is set back to locked. The unlock below then
        // mounts again and writes a new key and backup.
        share_->status = DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED;
        DRAV_SHARE_ENC_ACTION_ARG u = Arg("s", 3);
        ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &u), 0);
        WriteFile("/volume1/s/file", "data");
        ASSERT_EQ(Backups("s").size(), 1u);
        DRAV_SHARE_ENC_ACTION_ARG r = Arg("s", 0, "");
        // The share is still mounted at this point. The action has to unmount it before the lower
        // directory can take the place of the mount point.
        ASSERT_EQ(DRAVShareEncryptionAction(action, &r), 0) << std::hex << QLIBCErrGet();
        EXPECT_FALSE(testsupport::IsMounted("/volume1/s"));
        EXPECT_FALSE(Exists("/usr/drav/etc/.encrypt/s"));
        EXPECT_TRUE(Backups("s").empty());
        EXPECT_FALSE(Exists("/volume1/@s@"));
        EXPECT_EQ(ReadFile("/volume1/s/file"), "data");  // the stand-in does not encrypt
        (void)system("/bin/rm -rf /volume1/s");
    }
}

TEST_F(ShareEncryption, ArgumentsAndActions) {
    // A null argument and an unknown action are told apart by their codes, 0x0D00 here and 0x8000
    // below.
    EXPECT_EQ(DRAVShareEncryptionAction(2, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    DRAV_SHARE_ENC_ACTION_ARG a = Arg("s", 3);
    for (int action : {0, 10, -1}) {
        EXPECT_EQ(DRAVShareEncryptionAction(action, &a), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x8000);
    }
    EXPECT_TRUE(log_.Has(".*Unknown action: 10"));
    // Unlocking a share that is not encrypted, or unlocked, mounts nothing; the
    // plug-ins still run.
    for (unsigned status : {0u, unsigned(DRAV_SHARE_ENCRYPTED)}) {
        share_->status = status;
        EXPECT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &a), 0);
    }
    EXPECT_TRUE(CallsOf("/usr/drav/sbin/mount.ecryptfs").empty());
    EXPECT_NE(ReadFile(kPluginEnv).find("== --post"), std::string::npos);
    // The lower path.
    DRAV_SHARE_ENC_ACTION_ARG p = Arg("s", 0, "");
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_PATH_GET, &p), 0);
    EXPECT_STREQ(p.lowerPath, "/volume1/@s@");
    // The lower path is derived from the share's record, so without one the getter fails.
    p.pShare = nullptr;
    p.lowerPath[0] = '\0';
    EXPECT_EQ(DRAVShareEncryptionPathGet(&p), -1);
    // A key length of 24 mounts with 32-byte keys.
    share_->status = DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED;
    DRAV_SHARE_ENC_ACTION_ARG k = Arg("s", 3);
    k.keyLength = 24;
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &k), 0);
    EXPECT_EQ(share_->lenEncKey, 32);
    // The record and the mount option have to agree on the corrected length, or the share would be
    // stored with a key size it was not mounted with.
    EXPECT_NE(CallsOf("/usr/drav/sbin/mount.ecryptfs").back()[4].find("ecryptfs_key_bytes=32,"),
              std::string::npos);
}

}  // namespace

namespace {

// Without a record in the argument, lock and unlock read the share by name
// and store it back through the share set, which writes smb.conf.
TEST_F(ShareEncryptionOnVolumes, ByNameTheShareIsReadAndStoredInSmbConf) {
    testsupport::ShareAccounts();
    WriteFile("/etc/dravinfo.conf", "hostname=\"nas\"\n");
    // The section says "show", so the share that is read by name starts out encrypted and locked.
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[s]\n\tpath=/volume1/s\n\tencryption=show\n");
    // Cuts out the text from "[s]" up to the next section, so that a setting of another share
    // cannot satisfy a check. If no section follows, the count is larger than what is left and
    // substr stops at the end of the file.
    auto section = [] {
        std::string conf = ReadFile("/usr/drav/etc/smb.conf");
        size_t at = conf.find("[s]");
        return at == std::string::npos ? std::string() : conf.substr(at, conf.find("\n[", at) - at);
    };
    DRAV_SHARE_ENC_ACTION_ARG u = Arg("s", 3);
    // With the record gone from the argument, the new state cannot be read from share_. It has to
    // show in smb.conf and in a new lookup.
    u.pShare = nullptr;
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_UNLOCK, &u), 0)
        << std::hex << QLIBCErrGet() << " " << ::testing::PrintToString(log_.Texts());
    EXPECT_TRUE(testsupport::IsMounted("/volume1/s"));
    // The locked bit is stored in this one value: "yes" for an open share and "show" for a locked
    // one.
    EXPECT_NE(section().find("encryption=yes"), std::string::npos) << section();

    DRAV_SHARE_ENC_ACTION_ARG l = Arg("s", 0, "");
    l.pShare = nullptr;
    ASSERT_EQ(DRAVShareEncryptionAction(DRAV_SHARE_ENC_LOCK, &l), 0) << std::hex << QLIBCErrGet();
    EXPECT_FALSE(testsupport::IsMounted("/volume1/s"));
    EXPECT_NE(section().find("encryption=show"), std::string::npos) << section();
    drav::SharePtr got;
    {
        // The lookup fills a plain pointer, which is handed to the owner right after it succeeds.
        DRAVSHARE *p = nullptr;
        ASSERT_EQ(DRAVShareGet("s", &p), 0);
        got.reset(p);
    }
    // A fresh lookup has to agree with the file: both bits are set again after the lock.
    EXPECT_EQ(got->status & 3, unsigned(DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED));
    ExpectNoLeak({kPassword, Wrap("s"), Crypted(kPassword, "s")});
}

}  // namespace
