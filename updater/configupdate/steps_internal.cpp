/*
 * Carries the shared work of the upgrade steps: editing key/value files, replacing whole files and
 * converting stored passwords. Key edits are collected in hashes and handed over together, so
 * SetValues serves SetKeysOnce before the file is touched. The helpers report failure by their
 * result, and some also log it, so a step need only pass the result on.
 */
#include "updater/configupdate/steps_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/file/file_internal.h"

namespace updt::steps {

int LoadSection(const char *szFile, const char *szSection, qlibc::SzHashPtr *hash) {
    // Lets a caller pass the outcome of its allocation straight in, without a check of its own.
    if (*hash == nullptr) return -1;
    return QLIBCFileGetSection(szFile, szSection, qlibc::InOut(*hash));
}

bool SetValues(qlibc::SzHashPtr *hash, Pairs set) {
    // The hash goes in by reference at each call, since setting a value may move it; a pointer
    // kept from an earlier round could be stale.
    for (const auto &[key, value] : set)
        if (QLIBCSzHashSetValue(qlibc::InOut(*hash), key, value) < 0) return false;
    return true;
}

int SetKeysOnce(const char *szFile, Pairs set, std::initializer_list<const char *> remove,
                const char *szFormat) {
    qlibc::SzHashPtr toSet(QLIBCSzHashAlloc(1024));
    qlibc::SzHashPtr toRemove(QLIBCSzHashAlloc(1024));
    if (toSet == nullptr || toRemove == nullptr) return -1;
    // Both hashes are filled before the file is written, so a failure up to here leaves the file
    // as it was.
    if (!SetValues(&toSet, set)) return -1;
    for (const char *key : remove)
        if (QLIBCSzHashSetValue(qlibc::InOut(toRemove), key, "") < 0) return -1;
    return QLIBCFileSetKeys(szFile, toSet.get(), toRemove.get(), szFormat);
}

void LogInfoKeyFailure(const char *szVerb, const char *szKey, const char *szSep) {
    UPDT_LIB_LOG("Failed to %s %s in /etc/dravinfo.conf.%s" QLIBC_ERR_STATE_FMT, szVerb, szKey,
                 szSep, QLIBC_ERR_STATE_ARGS);
}

int MoveInfoKey(const char *szFrom, const char *szTo, const char *szSep) {
    char value[32] = {0};
    if (QLIBCFileGetKeyValue(kInfoFile, szFrom, value, sizeof value, 0) < 1) {
        LogInfoKeyFailure("get", szFrom, szSep);
        // Not a failure: once the key has been moved, a repeated run finds no szFrom and ends
        // here.
        return 0;
    }
    int r = 0;
    if (QLIBCFileSetKeyValue(kInfoFile, szTo, value, kQuotedPair) < 0) {
        LogInfoKeyFailure("add", szTo, szSep);
        r = -1;
    }
    if (QLIBCFileRemoveKey(kInfoFile, szFrom) < 0) {
        LogInfoKeyFailure("remove", szFrom, szSep);
        r = -1;
    }
    return r;
}

bool IsYes(const char *szFile, const char *szKey) {
    return QLIBCFileCheckKeyValue(szFile, szKey, "yes", 0) == 1;
}

int ReadWholeFile(const char *szPath, std::string *content, struct stat *st) {
    int code = qlibc::file::ReadWhole(szPath, content, {}, st);
    // Only a missing file gives 1. Another open error, such as EACCES, gives -1, so that a caller
    // does not take an unreadable file for an absent one.
    if (code == QLIBC_E_OPEN && errno == ENOENT) return 1;
    return code == 0 ? 0 : -1;
}

int ReplaceFile(const char *szPath, const std::string &content, int mode) {
    // The regular file's own owner and mode, never those of what a link leads to.
    qlibc::file::FileOwner owner = qlibc::file::OwnerOrDefault(szPath);
    // Only the mode is overridden; the owner found above stays.
    if (mode != -1) owner.mode = static_cast<mode_t>(mode);
    return qlibc::file::ReplaceWhole(szPath, content, owner) == 0 ? 0 : -1;
}

int ReencryptOldPassword(const char *szStored, char *szOut, int cbOut) {
    // Room for the decoded bytes and the zero that ends them as a string.
    size_t len = strlen(szStored);
    qlibc::MallocPtr<> decoded(static_cast<char *>(calloc(len + 1, 1)));
    if (decoded == nullptr) return -1;
    int cbDecoded = static_cast<int>(len);
    if (!DRAVEncodingBase64Decode(szStored, static_cast<int>(len), decoded.get(), &cbDecoded)) {
        UPDT_LIB_LOG("DRAVEncodingBase64Decode failed");
        return -1;
    }
    std::string plain(4096, '\0');
    (void)DRAVStrCrypt(decoded.get(), plain.data(), static_cast<int>(plain.size()));
    // Wiped with explicit_bzero because a plain memset before the free could be optimized away.
    explicit_bzero(decoded.get(), len);
    // c_str passes the text up to its first zero, not all 4096 bytes of the buffer.
    char *out = QLIBCryptSzEncrypt(plain.c_str(), szOut, cbOut);
    // Wiped before the result is looked at, so the clear password is gone on the failure path too.
    explicit_bzero(plain.data(), plain.size());
    if (out == nullptr) {
        UPDT_LIB_LOG("QLIBCryptSzEncrypt failed");
        return -1;
    }
    return 0;
}

int UnlinkIfPresent(const char *szPath) {
    // errno is read only after unlink has failed; after a success it may hold an older error.
    return unlink(szPath) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace updt::steps
