#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "drav/share_owners.h"
#include "share/group/group_internal.h"
#include "share/share/share_internal.h"
#include "share/share/share_record_key.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/user/user_internal.h"
#include "share/validuser/valid_user_internal.h"

namespace {

constexpr int kOutside = -1;  // before the first header, or in a dropped section
constexpr int kShare = 0;
constexpr int kReserved = 1;

// A share section's pairs as read (a key set again takes the later value):
// the values of the keys a record is made of, each in the slot of its key,
// their bytes in one text kept from section to section, so that no pair
// costs an allocation. The section's other keys are never asked for: only
// whether it holds a pair at all is kept of them.
class Pairs final : public drav::share::SectionPairs {
  public:
    Pairs() { known_.fill(kNone); }

    const char *Value(size_t known) const override {
        return known_[known] != kNone ? text_.data() + known_[known] : nullptr;
    }
    bool Empty() const override { return !any_; }

    // known: the key's RecordKeyIndex.
    void Set(int known, std::string_view value) {
        any_ = true;
        if (known < 0) return;
        known_[static_cast<size_t>(known)] = text_.size();
        text_.append(value);
        text_.push_back('\0');
    }
    void Clear() {
        text_.clear();
        known_.fill(kNone);
        any_ = false;
    }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    std::string text_;
    // The offset in text_ of each known key's value, kNone while unset.
    std::array<size_t, drav::share::record_key::kCount> known_;
    bool any_ = false;
};

// One section read so far: a share's pairs or a reserved section's lines.
struct Section {
    std::string name;
    int type = kOutside;
    qlibc::SzListPtr lines;
    Pairs pairs;
};

// What every section of one build is read against, asked once.
struct Reading {
    drav::validuser::Against against;
    bool usbVolumes = false;  // the defaults file's "support_usb_volume"
    // In a file the build made: the shares stored so far, all that it holds.
    drav::sharedb::StoredKeys *stored = nullptr;
    // Sections that Samba may read as one with another of their name: a share
    // section not stored (its name stored before, or its lines alone no
    // record), a reserved one given again; and the reserved ones stored.
    std::vector<std::string> *unstored = nullptr;
    std::vector<std::string> *reserved = nullptr;
};

// Stores the section read: -1 for an empty or dropped one.
int SetOne(DRAV_SHARE_DB *pDB, const Section &s, const Reading &reading, bool replace = false) {
    if (s.type == kReserved) {
        if (s.lines->nItem <= 0) return -1;
        if (reading.reserved != nullptr) {
            for (const std::string &done : *reading.reserved)
                if (strcasecmp(done.c_str(), s.name.c_str()) == 0)
                    reading.unstored->push_back(s.name);
            reading.reserved->push_back(s.name);
        }
        if (QLIBCListDBSet(pDB->pDb, s.name.c_str(), s.lines.get()) == 0) return 0;
        QLIBC_LOG(LOG_ERR, "QLIBCListDBSet [%s] failed. draverr=0x%04X", s.name.c_str(),
                  QLIBCErrGet());
        return -1;
    }
    if (s.type == kShare) {
        if (s.pairs.Empty()) return -1;
        drav::SharePtr share(drav::share::AllocFromSection(s.name.c_str(), s.pairs, reading.against,
                                                           reading.usbVolumes));
        if (!share) {
            QLIBC_LOG(LOG_ERR, "ShareAllocFromConf [%s] failed. draverr=0x%04X", s.name.c_str(),
                      QLIBCErrGet());
            if (reading.unstored != nullptr) reading.unstored->push_back(s.name);
            return -1;
        }
        // A record smb.conf carries already: none of a caller's checks.
        if (drav::sharedb::PutAsRead(pDB, share.get(), reading.stored, replace) == 0) return 0;
        QLIBC_LOG(LOG_ERR, "DRAVShareDBSet failed. draverr=0x%04X", QLIBCErrGet());
        if (reading.unstored != nullptr) reading.unstored->push_back(s.name);
        return -1;
    }
    QLIBC_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", s.type);
    return QLIBC_FAIL(QLIBC_E_SECTION);
}

void Store(DRAV_SHARE_DB *pDB, Section *s, const Reading &reading, bool replace = false) {
    if (SetOne(pDB, *s, reading, replace) != 0)
        QLIBC_LOG(LOG_ERR, "ShareDBSetOne() failed! draverr=0x%04X", QLIBCErrGet());
    s->pairs.Clear();
    QLIBCSzListRemoveAll(s->lines.get());
}

// Opens the section of a header line.
void Open(Section *s, const std::string &line) {
    char name[495];
    if (ShareParseSectionName(line.c_str(), name, sizeof(name)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to parse section name[%s], draverr=0x%04X", line.c_str(),
                  QLIBCErrGet());
        s->type = kOutside;
        return;
    }
    // Samba knows the section by its name with each run of blanks as one,
    // which most names never hold.
    const std::string_view read(name);
    s->name.assign(read);
    if (drav::share::HasSambaRun(read))
        s->name.resize(drav::share::SambaSqueeze(read, s->name.data()));
    s->type = ShareSectionTypeGet(s->name.c_str());
    if (s->type == kReserved && QLIBCSzListPush(qlibc::InOut(s->lines), name) < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzListPush [%s] failed!! draverr=0x%04X", name, QLIBCErrGet());
        s->type = kOutside;
    }
}

// The value of a key as written, only the white space around it trimmed, as
// Samba trims it: its quotes are Samba's to read.
std::string_view RawValue(std::string_view afterEq) {
    // Samba's white space is the isspace set (qlibc::kSpaces).
    size_t b = 0, e = afterEq.size();
    while (b < e && drav::share::IsSambaSpace(afterEq[b])) ++b;
    while (e > b && drav::share::IsSambaSpace(afterEq[e - 1])) --e;
    return afterEq.substr(b, e - b);
}

// A comment or path value as Samba's string parameters read it. One that
// holds a double quote and ends in a backslash has no form that keeps it on a
// line of its own (quotes would stay part of it, and Samba joins the next line
// to a line ending in a backslash, whatever blanks follow): it is taken
// without its trailing backslashes and blanks, as every write-back then
// writes it and Samba reads it.
std::string_view StringValue(std::string_view raw) {
    const std::string_view value = drav::share::SambaString(raw);
    if (value.find('"') == std::string_view::npos || !value.ends_with('\\')) return value;
    const std::string_view kept = qlibc::TrimEnd(value, " \t\n\v\f\r\\");
    return drav::share::SambaString(kept);
}

// How the value of each known key is read (Add).
enum class Form { kTrimmed, kList, kString };
using drav::share::record_key::kKnown;
constexpr auto kForms = [] {
    std::array<Form, drav::share::record_key::kCount> forms{};
    for (size_t i = 0; i < forms.size(); ++i) {
        const std::string_view key = kKnown[i].key;
        forms[i] = drav::share::IsListKey(key)         ? Form::kList
                   : key == "comment" || key == "path" ? Form::kString
                                                       : Form::kTrimmed;
    }
    return forms;
}();

// Samba's comment lines: '#' or ';' first on the line.
bool IsCommentLine(std::string_view text) {
    return text.starts_with('#') || text.starts_with(';');
}

// Adds a line of the open section (its bytes as read, newline included):
// false when the section must be dropped. The line is read as a C string (up
// to a NUL); a share's line is squeezed into buf, which the build keeps for
// every line, only where it holds a run of white space.
bool Add(Section *s, std::string_view raw, std::string *buf, QLIBSZLIST **ppPair) {
    // A share's line as Samba reads it; a reserved section's lines are kept
    // as written.
    std::string_view line = raw.substr(0, raw.find('\0'));
    if (s->type == kShare && drav::share::HasSambaRun(line)) {
        buf->resize(line.size());
        line = {buf->data(), drav::share::SambaSqueeze(line, buf->data())};
    }
    const std::string_view text = qlibc::TrimQuoted(line);
    if (s->type == kReserved)
        return QLIBCSzListPush(qlibc::InOut(s->lines), std::string(text).c_str()) >= 0;
    if (text.empty() || IsCommentLine(text)) return true;
    // Samba ignores a line that is no "key = value" and serves the share.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        QLIBC_LOG(LOG_NOTICE, "section[%s]: line [%s] is no key = value, ignored", s->name.c_str(),
                  qlibc::Visible(text, 64).c_str());
        return true;
    }
    const std::string_view written = qlibc::TrimQuoted(text.substr(0, eq));
    // A key of nothing but blanks or quotes: refused, logged and recorded as
    // the pair split refuses it.
    if (written.empty()) return QLIBCStrSepPair(std::string(text).c_str(), ppPair) == 0;
    const int known = drav::share::RecordKeyIndex(written);
    const std::string_view afterEq = text.substr(eq + 1);
    // A list keeps its quotes for its entries; the comment and the path are
    // read as Samba's string parameters are. Every such key is a known one.
    switch (known >= 0 ? kForms[static_cast<size_t>(known)] : Form::kTrimmed) {
        case Form::kList:
            s->pairs.Set(known, RawValue(afterEq));
            break;
        case Form::kString:
            s->pairs.Set(known, StringValue(RawValue(afterEq)));
            break;
        case Form::kTrimmed:
            s->pairs.Set(known, qlibc::TrimQuoted(afterEq));
            break;
    }
    return true;
}

// Whether Samba joins the next line to the line: its last byte before the
// newline and white space is a backslash. At the file's end, without a
// newline, the backslash is the value's. A line holding a NUL goes on in none.
bool EndsInBackslash(std::string_view line) {
    if (!line.ends_with('\n')) return false;
    // Every line is asked: the bytes before the newline, from the end; most
    // lines end in a byte that tells.
    size_t e = line.size() - 1;
    if (e > 0 && line[e - 1] != '\\' && !drav::share::IsSambaSpace(line[e - 1])) return false;
    while (e > 0 && drav::share::IsSambaSpace(line[e - 1])) --e;
    return e > 0 && line[e - 1] == '\\' && line.find('\0') == std::string_view::npos;
}

// The line as Samba reads it when it ends in a backslash: a parameter line
// (no comment or header) goes on in the next line, whatever that holds,
// without the backslash and the white space after it. A view of the line, or
// of joined.
std::string_view GoneOn(qlibc::file::LineReader *reader, std::string_view line,
                        std::string *joined) {
    const size_t first = line.find_first_not_of(qlibc::kSpaces);
    if (first == std::string_view::npos || qlibc::IsOneOf(line[first], "#;[")) return line;
    joined->clear();
    std::string_view piece = line;
    while (EndsInBackslash(piece)) {
        const std::string_view kept = qlibc::TrimEnd(piece, qlibc::kSpaces);
        joined->append(kept.substr(0, kept.size() - 1));
        if (!reader->Next(&piece)) piece = {};
    }
    joined->append(piece);
    return *joined;
}

// The next line as Samba reads it (GoneOn); false at the end or on a read error.
bool NextLine(qlibc::file::LineReader *reader, std::string_view *line, std::string *joined) {
    if (!reader->Next(line)) return false;
    if (EndsInBackslash(*line)) *line = GoneOn(reader, *line, joined);
    return true;
}

// The header of a line, from its '[' to the first ']' (Samba reads nothing
// after that, and reads the line up to a NUL), after blanks too; empty when
// the line is no header. A line that begins with '[' after blanks loses them,
// header or not, so that a reserved section keeps it as Samba would show it.
std::string_view HeaderOf(std::string_view *pLine) {
    // Every line is asked: the blanks are told by a bit each.
    constexpr auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
    };
    size_t first = 0;
    while (first < pLine->size() && isBlank((*pLine)[first])) ++first;
    if (first == pLine->size() || (*pLine)[first] != '[') return {};
    pLine->remove_prefix(first);
    const std::string_view line = pLine->substr(0, pLine->find('\0'));
    const size_t close = line.find(']');
    return close == std::string_view::npos ? std::string_view() : line.substr(0, close + 1);
}

// The sections given more than once, read again from the file's start: Samba
// reads each as one section under its first header, its lines in file order
// (a key set again takes the later value). Each is stored in place of what
// the first pass stored of it; a share that its lines do not make keeps that.
void StoreRepeated(qlibc::file::LineReader *reader, DRAV_SHARE_DB *pDB,
                   const std::vector<std::string> &unstored, const Reading &reading) {
    // A share section not stored is one of several when a record of its name is.
    std::vector<std::string> keys;
    char key[drav::sharedb::kKeyMax];
    for (const std::string &name : unstored) {
        const int cb = drav::sharedb::UpperKey(name.c_str(), key);
        if (cb > 0 && (ShareSectionTypeGet(name.c_str()) == kReserved ||
                       DRAVShareDBCheckExists(pDB, key, cb - 1, nullptr, 0) == 1))
            keys.emplace_back(key);
    }
    if (keys.empty()) return;
    if (!reader->Rewind()) {
        QLIBC_LOG(LOG_ERR, "sections given twice not read again, errno=%d/%m", errno);
        return;
    }
    std::vector<Section> merged;
    std::vector<std::string> mergedKeys;
    Section head, *into = nullptr;
    head.lines.reset(QLIBCSzListAlloc(512));
    qlibc::SzListPtr pair(QLIBCSzListAlloc(512));
    if (!head.lines || !pair) return;
    std::string_view view;
    std::string joined, buf;
    while (NextLine(reader, &view, &joined)) {
        if (const std::string_view header = HeaderOf(&view); !header.empty()) {
            QLIBCSzListRemoveAll(head.lines.get());
            Open(&head, std::string(header));
            into = nullptr;
            if (head.type == kOutside || drav::sharedb::UpperKey(head.name.c_str(), key) < 0 ||
                std::find(keys.begin(), keys.end(), key) == keys.end())
                continue;
            auto at = std::find(mergedKeys.begin(), mergedKeys.end(), key);
            if (at == mergedKeys.end()) {
                mergedKeys.emplace_back(key);
                merged.emplace_back();
                merged.back().name = head.name;
                merged.back().type = head.type;
                merged.back().lines = std::move(head.lines);
                head.lines.reset(QLIBCSzListAlloc(512));
                if (!head.lines) return;
                at = mergedKeys.end() - 1;
            }
            into = &merged[static_cast<size_t>(at - mergedKeys.begin())];
            continue;
        }
        if (into != nullptr && !Add(into, view, &buf, qlibc::InOut(pair))) into->type = kOutside;
    }
    for (size_t i = 0; i < merged.size(); ++i) {
        Section &s = merged[i];
        if (s.type == kShare) {
            drav::SharePtr share(drav::share::AllocFromSection(
                s.name.c_str(), s.pairs, reading.against, reading.usbVolumes));
            if (!share) continue;
        }
        // The first section's record is written over only by a merged one
        // that is stored: a refused one leaves the share as first stored.
        Store(pDB, &s, reading, s.type == kShare);
    }
}

}  // namespace

int drav::sharedb::BuildFrom(FILE *fp, DRAV_SHARE_DB *pDB, bool fresh,
                             account::SourceReads *reads) {
    if (fp == nullptr || pDB == nullptr || pDB->pDb == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Section s;
    s.lines.reset(QLIBCSzListAlloc(512));
    qlibc::SzListPtr pair(QLIBCSzListAlloc(512));
    if (!s.lines || !pair) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Asked once for every section's user lists and status: the caches the
    // process keeps, checked as a query checks them, so that a build opens
    // none of its own.
    const unsigned long shortages = drav::account::DescriptorShortages();
    drav::account::KeptUse<DRAV_GROUP_DB> groups(drav::group::KeptGroups());
    drav::account::KeptUse<DRAV_USER_DB> users(drav::user::KeptUsers());
    // Not opened for want of a descriptor: a process of more would open
    // them and read every share.
    const bool unread = (groups.Get() == nullptr || users.Get() == nullptr) &&
                        drav::account::DescriptorShortages() != shortages;
    StoredKeys stored;
    std::vector<std::string> unstored, reserved;
    const Reading reading{drav::validuser::AgainstOf(groups.Get(), users.Get()),
                          QLIBCINFODefaultIsYes("support_usb_volume") == 1,
                          fresh ? &stored : nullptr, &unstored, &reserved};
    // The stream's stamp before its lines and after them (SourceReads).
    if (!reads->Begin(kSmbConf, fileno(fp))) {
        QLIBC_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }

    qlibc::file::LineReader reader(fp);
    std::string_view view;
    std::string buf, joined;
    bool opened = false;
    while (NextLine(&reader, &view, &joined)) {
        // Samba reads a header after blanks too.
        if (const std::string_view header = HeaderOf(&view); !header.empty()) {
            if (opened) Store(pDB, &s, reading);
            opened = true;
            Open(&s, std::string(header));
            // Every share would be dropped, and the cache kept so.
            if (s.type == kShare && unread) {
                QLIBC_LOG(LOG_ERR, "user or group cache not opened, share [%s] not read",
                          s.name.c_str());
                return QLIBC_FAIL(QLIBC_E_OPEN);
            }
            continue;
        }
        if (s.type == kOutside) continue;
        if (!Add(&s, view, &buf, qlibc::InOut(pair))) {
            QLIBC_LOG(LOG_ERR, "Failed to set section data. section[%s], draverr=0x%04X",
                      s.name.c_str(), QLIBCErrGet());
            s.pairs.Clear();
            QLIBCSzListRemoveAll(s.lines.get());
            s.type = kOutside;
        }
    }
    if (opened) Store(pDB, &s, reading);
    if (reader.Failed()) {
        QLIBC_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    if (!unstored.empty()) StoreRepeated(&reader, pDB, unstored, reading);
    if (!reads->End(kSmbConf, fileno(fp))) {
        QLIBC_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }
    bool sure = false;
    const struct stat *st = reads->Of(kSmbConf, &sure);
    if (drav::account::SyncStampSet(pDB->pDb, *st, sure) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

int DRAVShareDBBuild(FILE *fp, DRAV_SHARE_DB *pDB) {
    drav::account::SourceReads reads;
    return drav::sharedb::BuildFrom(fp, pDB, false, &reads);
}
