#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "share/encrypt/enc_internal.h"

namespace {

using namespace drav::enc;

// The stored key: the second line of the unwrap tool's output, the
// passphrase on its standard input without a newline. -1 when the tool cannot
// be started or either line is missing (0xA800).
int Unwrap(const char *szKeyFile, const Secret &pass, Secret *pKey) {
    std::string input(pass.sz);
    std::string out;
    bool ran = ToolRun(kUnwrapTool, szKeyFile, input, &out);
    qlibc::Wipe(&input);
    if (!ran) {
        QLIBC_LOG(LOG_ERR, "popen failed.");
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    // Views into the output: no copy of the key is left behind.
    std::vector<std::string_view> lines = qlibc::Lines(out);
    bool ok = lines.size() >= 2 && !lines[1].empty() && qlibc::CopyWhole(pKey->sz, lines[1]);
    if (!ok) {
        // Only the first line, which is never the key, goes into the log; a
        // text without a line end may be the key.
        std::string shown(out.find('\n') != std::string::npos ? lines[0] : std::string_view());
        qlibc::Wipe(&out);
        int err = errno;
        QLIBC_LOG(LOG_ERR, "output error [%s]. error=[%d/%m]", shown.c_str(), err);
        return QLIBC_FAIL(drav::share::kErrKey);
    }
    qlibc::Wipe(&out);
    return 0;
}

}  // namespace

int KeyVerify(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (!QLIBC_CHECK_ARG(pArg != nullptr, "((void *)0) != pArg") || !ArgTextsEnd(pArg)) return -1;
    if (pArg->name[0] == '\0' || pArg->keyMode < kModeByShare || pArg->keyMode > kModeExport)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!NameSafe(pArg->name)) return -1;
    KeyPathDefault(pArg);

    Secret pass;
    if (!WrapPassGet(pArg->name, &pass)) return -1;
    if (pArg->keyMode == kModeByShare) {
        ShareOf share;
        if (!share.Take(pArg, "ShareGet")) return -1;
        pArg->keyMode = (share.Get()->status & DRAV_SHARE_AUTODECRYPT) ? kModePassword : kModeCrypt;
    }
    const int mode = pArg->keyMode;
    Secret wrap;  // W(name), the setting of a crypted password
    memcpy(wrap.sz, pass.sz, sizeof(wrap.sz));
    if (mode == kModeExport && !ExportPassGet(&pass)) return -1;

    struct stat st;
    if (stat(pArg->keyFilePath, &st) != 0) {
        if (mode == kModeStored) {
            QLIBC_LOG(LOG_ERR, "%s not found", pArg->keyFilePath);
            return QLIBC_FAIL(drav::share::kErrNoKey);
        }
        if (mode == kModePassword || mode == kModeCrypt) {
            // The first unlock after the share was encrypted makes its key file.
            QLIBC_LOG(LOG_ERR, "%s not found!", pArg->keyFilePath);
            (void)KeyWrite(pArg);
            return 0;
        }
    }

    Secret key;
    if (Unwrap(pArg->keyFilePath, pass, &key) != 0) return -1;
    bool match = false;
    switch (mode) {
        case kModePassword:
            match = strcmp(key.sz, pArg->password) == 0;
            break;
        case kModeCrypt: {
            Secret hashed;
            if (!Md5Crypt(pArg->password, wrap.sz, &hashed)) return -1;
            match = strcmp(key.sz, hashed.sz) == 0;
            break;
        }
        case kModeStored:
            if (!qlibc::CopyWhole(pArg->password, key.sz)) return QLIBC_FAIL(drav::share::kErrKey);
            QLIBCErrSet(0);
            return 0;
        default:  // kModeExport: the exported key is checked against the share's own
            if (!qlibc::CopyWhole(pArg->password, key.sz)) return QLIBC_FAIL(drav::share::kErrKey);
            (void)unlink(pArg->keyFilePath);
            pArg->keyFilePath[0] = '\0';
            pArg->keyMode = kModeByShare;
            return KeyVerify(pArg);
    }
    if (!match) return QLIBC_FAIL(drav::share::kErrKey);
    QLIBCErrSet(0);
    return 0;
}
