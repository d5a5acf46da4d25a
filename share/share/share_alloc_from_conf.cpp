#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav/share_owners.h"
#include "share/share/share_internal.h"
#include "share/validuser/valid_user_internal.h"

namespace {

const char *Value(const QLIBSZHASH *pSection, const char *szKey) {
    return QLIBCSzHashGetValue(pSection, szKey);
}

bool IsYes(const QLIBSZHASH *pSection, const char *szKey) {
    const char *v = Value(pSection, szKey);
    return v != nullptr && strcmp(v, "yes") == 0;
}

const char *OrNull(const char *sz) {
    return sz != nullptr ? sz : "NULL";
}

// The encryption keys, which a service share does not read.
void ApplyEncryption(const QLIBSZHASH *pSection, DRAVSHARE *pShare) {
    const char *enc = Value(pSection, "encryption");
    if (enc == nullptr) return;
    static constexpr struct {
        const char *value;
        unsigned int status;
        int browseable;
    } kValues[] = {{"yes", 0x2, 1}, {"hide", 0x2, 0}, {"show", 0x3, 1}, {"no", 0x3, 0}};
    for (const auto &v : kValues)
        if (strcmp(enc, v.value) == 0) {
            pShare->status |= v.status;
            pShare->fBrowseable = v.browseable;
        }
    if (IsYes(pSection, "autodecrypt")) pShare->status |= DRAV_SHARE_AUTODECRYPT;
    const char *len = Value(pSection, "lenEncKey");
    pShare->lenEncKey = len != nullptr && strcmp(len, "16") == 0 ? 16 : 32;
}

// The existing entries of an smb.conf list, quoted ones taken whole. An
// entry holding a comma (quoted in smb.conf) is left out: the record's comma
// list would hold it as two entries, which the writer would put back as two.
int ValidConfList(const char *szValue, char **ppOut, int *pcbOut,
                  const drav::validuser::Against &against) {
    if (szValue == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (auto known = against.lists.find(szValue); known != against.lists.end()) {
        // The cleaned list into the buffer as the cleaning fills it.
        const std::string &list = known->second;
        void *block = *ppOut;
        if (QLIBCCheckAndRealloc(&block, pcbOut, static_cast<int>(list.size()) + 1) != 0) return -1;
        *ppOut = static_cast<char *>(block);
        memset(*ppOut, 0, static_cast<size_t>(*pcbOut));
        memcpy(*ppOut, list.data(), list.size());
        return 0;
    }
    std::vector<std::string> entries = drav::share::ConfListEntries(szValue);
    bool cut = false;
    std::erase_if(entries, [&cut](const std::string &e) {
        if (e.find(',') == std::string::npos) return false;
        QLIBC_LOG(LOG_NOTICE, "list entry [%s] holds a comma, left out", e.c_str());
        cut = true;
        return true;
    });
    const int rc = drav::validuser::ValidListOf(entries, ppOut, pcbOut, against);
    // A list whose entries were cut logs so for every share that holds it.
    if (rc == 0 && !cut) against.lists.emplace(szValue, *ppOut);
    return rc;
}

}  // namespace

DRAVSHARE *ShareAllocFromConf(const char *szName, const QLIBSZHASH *pSection) {
    if (szName == nullptr || pSection == nullptr || pSection->nItem <= 0)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    drav::GroupDBPtr groups(DRAVGroupDBOpenDefault());
    if (!groups) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    drav::UserDBPtr users(DRAVUserDBOpen());
    if (!users) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    return drav::share::AllocFromSection(szName, pSection,
                                         drav::validuser::AgainstOf(groups.get(), users.get()),
                                         QLIBCINFODefaultIsYes("support_usb_volume") == 1);
}

DRAVSHARE *drav::share::AllocFromSection(const char *szName, const QLIBSZHASH *pSection,
                                         const validuser::Against &against, bool usbVolumes) {
    if (szName == nullptr || pSection == nullptr || pSection->nItem <= 0)
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    if (against.groups == nullptr || against.users == nullptr)
        return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);

    const char *raw[3] = {Value(pSection, "invalid users"), Value(pSection, "write list"),
                          Value(pSection, "read list")};
    // Only the writer puts "forbidden", and only for a suspended share: its
    // no-access list stays there while "invalid users" shuts everybody out.
    const char *forbidden = Value(pSection, "forbidden");
    if (forbidden != nullptr) raw[0] = forbidden;
    qlibc::MallocPtr<> valid[3];
    DRAVSHARE t = {};
    for (int i = 0; i < 3; ++i) {
        char *pOut = nullptr;
        int cbOut = 0;
        if (ValidConfList(raw[i], &pOut, &cbOut, against) < 0) {
            QLIBC_LOG(LOG_NOTICE, "DRAVUserGetValidUserList2 error. sz[%d]=[%s]", i,
                      OrNull(raw[i]));
            free(pOut);
            continue;
        }
        valid[i].reset(pOut);
    }
    t.fType = drav::share::FTypeOfLists(valid[0].get(), valid[1].get(), valid[2].get());
    if (t.fType == 0) {
        const char *guest = Value(pSection, "guest ok");
        const char *writeable = Value(pSection, "writeable");
        t.fType = ShareFTypeGetFromConf(guest, writeable);
        if (t.fType < 0) {
            QLIBC_LOG(LOG_ERR, "errno=%d unknown error!! guest ok = %s, writeable = %s",
                      QLIBCErrGet(), OrNull(guest), OrNull(writeable));
            t.fType = DRAV_SHARE_FTYPE_RO;
        }
    }
    const char *browseable = Value(pSection, "browseable");
    t.fBrowseable = browseable != nullptr && strcmp(browseable, "no") == 0 ? 0 : 1;
    t.status = drav::share::DefaultStatusOf(szName, usbVolumes);
    if (forbidden != nullptr) t.status |= DRAV_SHARE_SUSPENDED;
    t.lenEncKey = 32;
    if ((t.status & DRAV_SHARE_SERVICE) == 0) ApplyEncryption(pSection, &t);
    for (const auto &f : drav::share::kStatusKeys)
        if (IsYes(pSection, f.key)) t.status |= f.bit;
    for (const auto &f : drav::share::kFtpKeys)
        if (IsYes(pSection, f.key)) t.ftpPrivilege |= static_cast<int>(f.bit);

    t.szName = const_cast<char *>(szName);
    t.szComment = const_cast<char *>(Value(pSection, "comment"));
    t.szPath = const_cast<char *>(Value(pSection, "path"));
    t.szNoAccessList = valid[0].get();
    t.szWriteList = valid[1].get();
    t.szReadList = valid[2].get();
    // Read from smb.conf: the control bytes of its line are what the file holds.
    return drav::share::AllocAsRead(&t);
}
