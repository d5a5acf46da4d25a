#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drav/share_owners.h"
#include "share/share/share_internal.h"
#include "share/share/share_record_key.h"
#include "share/validuser/valid_user_internal.h"

namespace {

using drav::share::SectionPairs;
using drav::share::record_key::IndexOf;

// A caller's section.
class HashPairs final : public SectionPairs {
  public:
    explicit HashPairs(const QLIBSZHASH *pHash) : pHash_(pHash) {}
    const char *Value(size_t known) const override {
        return QLIBCSzHashGetValue(pHash_, drav::share::record_key::kKnown[known].key.data());
    }
    bool Empty() const override { return pHash_->nItem <= 0; }

  private:
    const QLIBSZHASH *pHash_;
};

bool IsYes(const SectionPairs &section, size_t known) {
    const char *v = section.Value(known);
    return v != nullptr && strcmp(v, "yes") == 0;
}

// The known keys of a table of flag keys, in its order.
template <size_t N>
consteval std::array<size_t, N> KnownOf(const drav::share::KeyBit (&keys)[N]) {
    std::array<size_t, N> known{};
    for (size_t i = 0; i < N; ++i) known[i] = IndexOf(keys[i].key);
    return known;
}
constexpr auto kStatusKnown = KnownOf(drav::share::kStatusKeys);
constexpr auto kFtpKnown = KnownOf(drav::share::kFtpKeys);

const char *OrNull(const char *sz) {
    return sz != nullptr ? sz : "NULL";
}

// The encryption keys, which a service share does not read.
void ApplyEncryption(const SectionPairs &section, DRAVSHARE *pShare) {
    const char *enc = section.Value(IndexOf("encryption"));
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
    if (IsYes(section, IndexOf("autodecrypt"))) pShare->status |= DRAV_SHARE_AUTODECRYPT;
    const char *len = section.Value(IndexOf("lenEncKey"));
    pShare->lenEncKey = len != nullptr && strcmp(len, "16") == 0 ? 16 : 32;
}

// The existing entries of an smb.conf list, quoted ones taken whole. An
// entry holding a comma (quoted in smb.conf) is left out: the record's comma
// list would hold it as two entries, which the writer would put back as two.
// *ppList is the list cleaned before for the same text, or the one cleaned
// now into *pOut; it stays while against and *pOut do. which: the list's
// place among a section's three (Against::last).
int ValidConfList(const char *szValue, const char **ppList, qlibc::MallocPtr<> *pOut,
                  const drav::validuser::Against &against, size_t which) {
    if (szValue == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const drav::validuser::Against::List *&last = against.last[which];
    if (last != nullptr && last->first == szValue) {
        *ppList = last->second.c_str();
        return 0;
    }
    if (auto known = against.lists.find(std::string_view(szValue)); known != against.lists.end()) {
        last = &*known;
        *ppList = known->second.c_str();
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
    char *pList = nullptr;
    int cbList = 0;
    const int rc = drav::validuser::ValidListOf(entries, &pList, &cbList, against);
    pOut->reset(pList);
    if (rc < 0) return rc;
    *ppList = pList;
    // A list whose entries were cut logs so for every share that holds it.
    if (rc == 0 && !cut) last = &*against.lists.emplace(szValue, pList).first;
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
    return drav::share::AllocFromSection(szName, HashPairs(pSection),
                                         drav::validuser::AgainstOf(groups.get(), users.get()),
                                         QLIBCINFODefaultIsYes("support_usb_volume") == 1);
}

DRAVSHARE *drav::share::AllocFromSection(const char *szName, const SectionPairs &section,
                                         const validuser::Against &against, bool usbVolumes) {
    if (szName == nullptr || section.Empty()) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    if (against.groups == nullptr || against.users == nullptr)
        return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);

    const char *raw[3] = {section.Value(IndexOf("invalid users")),
                          section.Value(IndexOf("write list")),
                          section.Value(IndexOf("read list"))};
    // Only the writer puts "forbidden", and only for a suspended share: its
    // no-access list stays there while "invalid users" shuts everybody out.
    const char *forbidden = section.Value(IndexOf("forbidden"));
    if (forbidden != nullptr) raw[0] = forbidden;
    qlibc::MallocPtr<> owned[3];
    const char *valid[3] = {};
    DRAVSHARE t = {};
    for (int i = 0; i < 3; ++i) {
        if (ValidConfList(raw[i], &valid[i], &owned[i], against, static_cast<size_t>(i)) < 0) {
            QLIBC_LOG(LOG_NOTICE, "DRAVUserGetValidUserList2 error. sz[%d]=[%s]", i,
                      OrNull(raw[i]));
            valid[i] = nullptr;
        }
    }
    t.fType = drav::share::FTypeOfLists(valid[0], valid[1], valid[2]);
    if (t.fType == 0) {
        const char *guest = section.Value(IndexOf("guest ok"));
        const char *writeable = section.Value(IndexOf("writeable"));
        t.fType = ShareFTypeGetFromConf(guest, writeable);
        if (t.fType < 0) {
            QLIBC_LOG(LOG_ERR, "errno=%d unknown error!! guest ok = %s, writeable = %s",
                      QLIBCErrGet(), OrNull(guest), OrNull(writeable));
            t.fType = DRAV_SHARE_FTYPE_RO;
        }
    }
    const char *browseable = section.Value(IndexOf("browseable"));
    t.fBrowseable = browseable != nullptr && strcmp(browseable, "no") == 0 ? 0 : 1;
    t.status = drav::share::DefaultStatusOf(szName, usbVolumes);
    if (forbidden != nullptr) t.status |= DRAV_SHARE_SUSPENDED;
    t.lenEncKey = 32;
    if ((t.status & DRAV_SHARE_SERVICE) == 0) ApplyEncryption(section, &t);
    for (size_t i = 0; i < kStatusKnown.size(); ++i)
        if (IsYes(section, kStatusKnown[i])) t.status |= drav::share::kStatusKeys[i].bit;
    for (size_t i = 0; i < kFtpKnown.size(); ++i)
        if (IsYes(section, kFtpKnown[i]))
            t.ftpPrivilege |= static_cast<int>(drav::share::kFtpKeys[i].bit);

    t.szName = const_cast<char *>(szName);
    t.szComment = const_cast<char *>(section.Value(IndexOf("comment")));
    t.szPath = const_cast<char *>(section.Value(IndexOf("path")));
    t.szNoAccessList = const_cast<char *>(valid[0]);
    t.szWriteList = const_cast<char *>(valid[1]);
    t.szReadList = const_cast<char *>(valid[2]);
    // Read from smb.conf: the control bytes of its line are what the file holds.
    return drav::share::AllocAsRead(&t);
}
