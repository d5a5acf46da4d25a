#include <string>
#include <string_view>

#include "core/cxx/text.h"
#include "share/share/share_internal.h"

namespace {

// White space as Samba's parser knows it.
bool IsSambaSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A name or path that Samba reads as written: no run of white space, and
// for a value no blank at either end either.
bool ReadUnchanged(std::string_view text, bool value) {
    if (value && !text.empty() && (IsSambaSpace(text.front()) || IsSambaSpace(text.back())))
        return false;
    return drav::share::SambaSqueezed(text) == text;
}

}  // namespace

std::string drav::share::SambaSqueezed(std::string_view text) {
    std::string out;
    bool afterSpace = false;
    for (char c : text) {
        const bool space = IsSambaSpace(c);
        if (!(space && afterSpace)) out += c;
        afterSpace = space;
    }
    return out;
}

bool drav::share::HasControlField(const DRAVSHARE &s) {
    for (const char *str :
         {s.szName, s.szComment, s.szPath, s.szNoAccessList, s.szWriteList, s.szReadList})
        if (str != nullptr && qlibc::HasControl(str, false)) return true;
    return false;
}

int drav::share::ConfCarries(const DRAVSHARE *s) {
    if (s == nullptr || s->szName == nullptr || s->szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (HasControlField(*s)) {
        QLIBC_LOG(LOG_ERR, "a field of share record holds a control byte");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // Samba would know the share by another name, or serve another directory.
    if (!ReadUnchanged(s->szName, false) || !ReadUnchanged(s->szPath, true)) {
        QLIBC_LOG(LOG_ERR, "Samba would read share [%s] at [%s] otherwise", s->szName, s->szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::string value;
    for (const char *list : {s->szNoAccessList, s->szWriteList, s->szReadList})
        if (list != nullptr && ConfListValue(list, &value) != 0) return -1;
    char guestOk[4], writeable[4];
    if (ShareFTypeSetToConf(s->fType, guestOk, writeable, sizeof(guestOk), sizeof(writeable)) !=
        0) {
        QLIBC_LOG(LOG_ERR, "share [%s] has no access values for fType=%d", s->szName, s->fType);
        return -1;
    }
    return 0;
}
