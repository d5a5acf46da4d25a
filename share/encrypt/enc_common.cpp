/*
 * Holds the shared steps behind the encryption actions: checking names and arguments, deriving
 * passphrases, running the eCryptfs tools and taking hold of the share record. The passphrases
 * build on one another: the salt becomes a crypt setting, and hashing a share name with that
 * setting gives its wrapping passphrase. Secrets stay in buffers that are wiped after use, and
 * failures are mostly logged here, so that callers need only pass them on.
 */
#include <crypt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/fixed.h"
#include "core/cxx/keys.h"
#include "share/encrypt/enc_internal.h"

namespace drav::enc {

Secret::~Secret() {
    // A plain memset of a dying object may be optimized away; explicit_bzero may not.
    explicit_bzero(sz, sizeof(sz));
}

// Names end up in paths under the key directory and /tmp, so this check has to come before any
// such path is used. A null name is refused too.
bool NameSafe(const char *szName, std::source_location where) {
    // A share name is never "." or "..".
    if (szName != nullptr && BlQLIBIsShareName(szName) == 1) return true;
    qlibc::LogAt(where, LOG_ERR, "bad share name [%s]", szName == nullptr ? "(null)" : szName);
    qlibc::ErrAt(QLIBC_E_PARAM, where);
    return false;
}

namespace {

bool SaltCharOk(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '/';
}

}  // namespace

bool SaltGet(char szSalt[9]) {
    const char *file = qlibc::keys::kKeyMaterialFile;
    // A setting merely absent leaves the caller's error code as it was.
    const qlibc::SavedErr before;
    char buf[64] = {};
    struct stat st;
    int r = 0;
    // Only a file known to be missing skips the read. Any other stat error still goes to the read,
    // so that an unreadable file is reported instead of being taken for an absent setting.
    if (stat(file, &st) == 0 || errno != ENOENT) {
        r = QLIBCFileGetKeyValue(file, kSaltKey, buf, sizeof(buf), 0);
        if (r < 0) {
            QLIBC_LOG(LOG_ERR, "cannot read %s from %s " QLIBC_ERR_STATE_FMT, kSaltKey, file,
                      QLIBC_ERR_STATE_ARGS);
            return false;
        }
    }
    // Zero means no value was found, whether the file or only the setting is absent, and the
    // built-in salt stands in.
    if (r == 0) qlibc::CopyCut(buf, kDefaultSalt);
    // The salt must be exactly eight characters of crypt's own alphabet. A '$', for instance,
    // would end the salt early inside the setting string.
    bool ok = strlen(buf) == 8;
    for (size_t i = 0; ok && i < 8; ++i) ok = SaltCharOk(buf[i]);
    if (!ok) {
        explicit_bzero(buf, sizeof(buf));
        QLIBC_LOG(LOG_ERR, "%s in %s is malformed", kSaltKey, file);
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    }
    // Nine bytes carry the terminating NUL along. On every failure path szSalt is left unwritten.
    memcpy(szSalt, buf, 9);
    explicit_bzero(buf, sizeof(buf));
    before.Restore();
    return true;
}

bool Md5Crypt(const char *szPhrase, const char *szSetting, Secret *pOut) {
    struct crypt_data data;
    memset(&data, 0, sizeof(data));
    const char *hashed = crypt_r(szPhrase, szSetting, &data);
    // crypt_r can report failure with a string such as "*0" instead of null, so the prefix is
    // checked as well. The result points into data and must be copied out before the wipe below.
    // An MD5-crypt string with an eight-character salt has 3 + 8 + 1 + 22 = 34 characters, well
    // within a Secret.
    bool ok = hashed != nullptr && std::string_view(hashed).starts_with("$1$") &&
              qlibc::CopyWhole(pOut->sz, hashed);
    explicit_bzero(&data, sizeof(data));
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "crypt failed");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, false);
    }
    return true;
}

bool ExportPassGet(Secret *pOut) {
    char szSalt[9];
    if (!SaltGet(szSalt)) return false;
    snprintf(pOut->sz, sizeof(pOut->sz), "$1$%s", szSalt);
    explicit_bzero(szSalt, sizeof(szSalt));
    return true;
}

// The result depends on the name and the salt alone, so it is derived anew whenever needed. A
// share under a new name, or a changed salt, gives another passphrase, which no longer opens a key
// file wrapped with the old one.
bool WrapPassGet(const char *szName, Secret *pOut) {
    Secret setting;
    return ExportPassGet(&setting) && Md5Crypt(szName, setting.sz, pOut);
}

bool ArgTextsEnd(const DRAV_SHARE_ENC_ACTION_ARG *pArg, std::source_location where) {
    // memchr stays within the field, where strlen would run on past one that lacks its NUL.
    auto ends = [](const char *field, size_t cb) { return memchr(field, '\0', cb) != nullptr; };
    if (ends(pArg->name, sizeof(pArg->name)) &&
        ends(pArg->keyFilePath, sizeof(pArg->keyFilePath)) &&
        ends(pArg->lowerPath, sizeof(pArg->lowerPath)) &&
        ends(pArg->password, sizeof(pArg->password)))
        return true;
    qlibc::InvalidArgument(qlibc::FileName(where), qlibc::Line(where), "terminated fields");
    return false;
}

void KeyPathDefault(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (pArg->keyFilePath[0] == '\0')
        snprintf(pArg->keyFilePath, sizeof(pArg->keyFilePath), "%s/%s", kKeyDir, pArg->name);
}

int LowerPathFill(DRAV_SHARE_ENC_ACTION_ARG *pArg, DRAVSHARE *pShare) {
    DRAVSHARE *pGiven = pArg->pShare;
    // The path lookup reads the share from the argument, so the action's share is lent to it for
    // the call. The caller's own pointer, which may be null, is put back whatever the result.
    pArg->pShare = pShare;
    int r = DRAVShareEncryptionPathGet(pArg);
    pArg->pShare = pGiven;
    return r;
}

std::string ExportPath(const char *szName) {
    return std::string(kExportPrefix) + szName;
}

bool ToolRun(const char *szTool, const char *szKeyFile, const std::string &input,
             std::string *pOut) {
    int status = 0;
    // The eCryptfs tools fail only when they cannot be started: their exit
    // status is not looked at.
    return qlibc::proc::RunFeeding({szTool, szKeyFile}, {}, input, pOut, &status, 4096,
                                   STDOUT_FILENO);
}

bool ToolRunLines(const char *szTool, const char *szKeyFile, const char *szFirst,
                  const char *szSecond) {
    std::string input;
    input.reserve(2 * kSecretRoom + 2);  // no reallocation leaves a copy behind
    input.append(szFirst).append("\n").append(szSecond).append("\n");
    bool ran = ToolRun(szTool, szKeyFile, input);
    qlibc::Wipe(&input);
    return ran;
}

DirResult DirEnsure(const char *szPath) {
    int state = DRAVShareCheckFolderState(szPath);
    if (state < 0) return kDirBadState;
    if (state == 1) return kDirThere;
    // A fixed folder of root's: a file or a link at its name is taken away,
    // never followed, and the folder made in its place.
    const qlibc::dirs::Make make{.mode = 0700, .replacePlanted = true};
    if (qlibc::dirs::OpenRootDir(szPath, &make).Ok()) return kDirMade;
    // Recording the error may disturb errno, which the caller is promised, so it is kept across
    // the call.
    int err = errno;
    QLIBC_ERR(QLIBC_E_WRITE);
    errno = err;
    return kDirMkdirFailed;
}

bool ShareOf::Take(DRAV_SHARE_ENC_ACTION_ARG *pArg, const char *szGetter,
                   std::source_location where) {
    // A record given by the caller is only borrowed: owned_ stays empty, and Store then leaves the
    // saving to the caller. A record read here is owned and lives as long as this object, so the
    // pointer from Get must not outlive it.
    if (pArg->pShare != nullptr) {
        pShare_ = pArg->pShare;
        return true;
    }
    DRAVSHARE *pShare = nullptr;
    if (DRAVShareGet(pArg->name, &pShare) != 0 || pShare == nullptr) {
        qlibc::LogAt(where, LOG_ERR, "%s(%s) failed, draverr=0x%04X", szGetter, pArg->name,
                     QLIBCErrGet());
        return false;
    }
    owned_.reset(pShare);
    pShare_ = pShare;
    return true;
}

bool ShareOf::Store(const char *szName, std::source_location where) {
    if (owned_ == nullptr) return true;
    if (DRAVShareSet(szName, owned_.get(), nullptr) == 0) return true;
    qlibc::LogAt(where, LOG_ERR, "DRAVShareSet(%s) failed, draverr=0x%04X", szName, QLIBCErrGet());
    return false;
}

}  // namespace drav::enc
