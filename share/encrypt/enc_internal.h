// Share encryption's steps: the key directory and its files, the passphrases
// derived from the key salt, the eCryptfs tools run with their secrets on a
// pipe, and the actions that DRAVShareEncryptionAction chains.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/text.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/share_errors.h"

namespace drav::enc {

inline constexpr const char *kKeyDir = "/usr/drav/etc/.encrypt";
inline constexpr const char *kExportPrefix = "/tmp/.exportkey.";
inline constexpr const char *kMountTool = "/usr/drav/sbin/mount.ecryptfs";
inline constexpr const char *kWrapTool = "/usr/drav/sbin/ecryptfs-wrap-passphrase";
inline constexpr const char *kUnwrapTool = "/usr/drav/sbin/ecryptfs-unwrap-passphrase";
inline constexpr const char *kRewrapTool = "/usr/drav/sbin/ecryptfs-rewrap-passphrase";
inline constexpr const char *kKeyctl = "/usr/drav/sbin/keyctl";
// The setting of the key salt in the key material file, and its built-in value.
inline constexpr const char *kSaltKey = "share_key_salt";
inline constexpr const char *kDefaultSalt = "Kq7vTz3w";

// Key modes of the action argument.
inline constexpr int kModeByShare = 1;
inline constexpr int kModePassword = 2;
inline constexpr int kModeCrypt = 3;
inline constexpr int kModeStored = 4;
inline constexpr int kModeExport = 5;

// Room for a passphrase or a stored key: the crypt strings and the password field.
inline constexpr size_t kSecretRoom = 128;

// A secret in a fixed buffer, wiped when it goes.
struct Secret {
    char sz[kSecretRoom] = {};
    Secret() = default;
    ~Secret();
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
};

// A share name that may name a file of the key directory or the export file:
// accepted by BlQLIBIsShareName and neither "." nor ".."; else 0x0D00 recorded
// at the caller's place and false.
bool NameSafe(const char *szName, std::source_location where = std::source_location::current());

// The eight-character key salt: the setting, else the built-in value; false
// (logged, code recorded) when the key material file cannot be read or holds
// a malformed value.
bool SaltGet(char szSalt[9]);
// The MD5-crypt string of phrase with the setting; false with 0x0D00.
bool Md5Crypt(const char *szPhrase, const char *szSetting, Secret *pOut);
// W(name), the wrapping passphrase of a share (ShareEncWrapPassGet).
bool WrapPassGet(const char *szName, Secret *pOut);
// The export passphrase: "$1$" and the salt.
bool ExportPassGet(Secret *pOut);

// Every text field of the argument ends within its field; else 0x0D00
// recorded at the caller's place and false.
bool ArgTextsEnd(const DRAV_SHARE_ENC_ACTION_ARG *pArg,
                 std::source_location where = std::source_location::current());
// "<key directory>/<name>" into the argument's key file path when it is empty.
void KeyPathDefault(DRAV_SHARE_ENC_ACTION_ARG *pArg);
// DRAVShareEncryptionPathGet with the share of the action in the argument.
int LowerPathFill(DRAV_SHARE_ENC_ACTION_ARG *pArg, DRAVSHARE *pShare);
// "/tmp/.exportkey.<name>".
std::string ExportPath(const char *szName);

// Runs an eCryptfs tool with the key file path as its one argument and input
// on a pipe to its standard input; its output into *pOut when set. false when
// it cannot be started.
bool ToolRun(const char *szTool, const char *szKeyFile, const std::string &input,
             std::string *pOut = nullptr);
// ToolRun with two secrets on its standard input, one line each.
bool ToolRunLines(const char *szTool, const char *szKeyFile, const char *szFirst,
                  const char *szSecond);
// The fixed directory of root's made when missing (a file or link of its
// name removed first) with mode 0700: kDirThere, kDirMade, kDirBadState
// (its state check failed, code recorded) or kDirMkdirFailed (errno set,
// 0x0B00 recorded).
enum DirResult { kDirThere, kDirMade, kDirBadState, kDirMkdirFailed };
DirResult DirEnsure(const char *szPath);

// The share of an action: the argument's record, else the one read by name
// (logging "DRAVShareGet(%s) failed" at the caller's place), which Store writes
// back through DRAVShareSet.
class ShareOf {
  public:
    bool Take(DRAV_SHARE_ENC_ACTION_ARG *pArg, const char *szGetter = "DRAVShareGet",
              std::source_location where = std::source_location::current());
    DRAVSHARE *Get() const { return pShare_; }
    bool ReadHere() const { return owned_ != nullptr; }
    // Stores a share read here (none given: nothing to do); false after logging.
    bool Store(const char *szName, std::source_location where = std::source_location::current());

  private:
    drav::SharePtr owned_;
    DRAVSHARE *pShare_ = nullptr;
};

// The actions.
int Lock(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int Unlock(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int KeyWrite(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int ExportSend(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int RenameFollow(DRAV_SHARE_ENC_ACTION_ARG *pArg);
int KeysRemove(DRAV_SHARE_ENC_ACTION_ARG *pArg, bool forDelete);

// ShareEncMountPointClean: the mount point removed, or moved aside to the
// volume root under a unique name when it is not empty.
bool MountPointClean(const char *szPath, const char *szName);
// ShareEncBackupKeyFind: the first backup key file of the share in the key
// directory, its path into *pPath; false when there is none.
bool BackupKeyFind(const char *szName, std::string *pPath);

}  // namespace drav::enc
