#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "drav/share_owners.h"
#include "share/share/share_internal.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/validuser/valid_user_internal.h"

namespace {

constexpr int kOutside = -1;  // before the first header, or in a dropped section
constexpr int kShare = 0;
constexpr int kReserved = 1;

// One section read so far: a share's pairs or a reserved section's lines.
struct Section {
    std::string name;
    int type = kOutside;
    qlibc::SzListPtr lines;
    qlibc::SzHashPtr pairs;
};

// What every section of one build is read against, asked once.
struct Reading {
    drav::validuser::Against against;
    bool usbVolumes = false;  // the defaults file's "support_usb_volume"
    // In a file the build made: the shares stored so far, all that it holds.
    drav::sharedb::StoredKeys *stored = nullptr;
};

// Stores the section read: -1 for an empty or dropped one.
int SetOne(DRAV_SHARE_DB *pDB, const Section &s, const Reading &reading) {
    if (s.type == kReserved) {
        if (s.lines->nItem <= 0) return -1;
        if (QLIBCListDBSet(pDB->pDb, s.name.c_str(), s.lines.get()) == 0) return 0;
        QLIBC_LOG(LOG_ERR, "QLIBCListDBSet [%s] failed. draverr=0x%04X", s.name.c_str(),
                  QLIBCErrGet());
        return -1;
    }
    if (s.type == kShare) {
        if (s.pairs->nItem <= 0) return -1;
        drav::SharePtr share(drav::share::AllocFromSection(s.name.c_str(), s.pairs.get(),
                                                           reading.against, reading.usbVolumes));
        if (!share) {
            QLIBC_LOG(LOG_ERR, "ShareAllocFromConf [%s] failed. draverr=0x%04X", s.name.c_str(),
                      QLIBCErrGet());
            return -1;
        }
        // A record smb.conf carries already: none of a caller's checks.
        if (drav::sharedb::PutAsRead(pDB, share.get(), reading.stored) == 0) return 0;
        QLIBC_LOG(LOG_ERR, "DRAVShareDBSet failed. draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    QLIBC_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", s.type);
    return QLIBC_FAIL(QLIBC_E_SECTION);
}

void Store(DRAV_SHARE_DB *pDB, Section *s, const Reading &reading) {
    if (SetOne(pDB, *s, reading) != 0)
        QLIBC_LOG(LOG_ERR, "ShareDBSetOne() failed! draverr=0x%04X", QLIBCErrGet());
    QLIBCSzHashRemoveAll(s->pairs.get());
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
    // Samba knows the section by its name with each run of blanks as one.
    s->name = drav::share::SambaSqueezed(name);
    s->type = ShareSectionTypeGet(s->name.c_str());
    if (s->type == kReserved && QLIBCSzListPush(qlibc::InOut(s->lines), name) < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCSzListPush [%s] failed!! draverr=0x%04X", name, QLIBCErrGet());
        s->type = kOutside;
    }
}

// The value of a key as written, only the white space around it trimmed, as
// Samba trims it: its quotes are Samba's to read.
std::string_view RawValue(std::string_view afterEq) {
    return qlibc::TrimBlanks(afterEq, qlibc::kSpaces);
}

// A comment or path value as Samba's string parameters read it. One that
// holds a double quote and ends in a backslash has no form that keeps it on a
// line of its own (quotes would stay part of it, and Samba joins the next line
// to a line ending in a backslash, whatever blanks follow): it is taken
// without its trailing backslashes and blanks, as every write-back then
// writes it and Samba reads it.
std::string StringValue(std::string_view raw) {
    std::string value = drav::share::SambaString(raw);
    if (value.find('"') == std::string::npos || !value.ends_with('\\')) return value;
    const std::string_view kept = qlibc::TrimEnd(value, " \t\n\v\f\r\\");
    return drav::share::SambaString(kept);
}

// Samba's comment lines: '#' or ';' first on the line.
bool IsCommentLine(std::string_view text) {
    return text.starts_with('#') || text.starts_with(';');
}

// The end of a piece of the text in buf made the end of a C string.
const char *Terminated(std::string_view piece, std::string *buf) {
    (*buf)[static_cast<size_t>(piece.data() - buf->data()) + piece.size()] = '\0';
    return piece.data();
}

// Adds a line of the open section (its bytes as read, newline included):
// false when the section must be dropped. The line is read as a C string (up
// to a NUL) and cut into pieces in buf, which the build keeps for every line.
bool Add(Section *s, std::string_view raw, std::string *buf, QLIBSZLIST **ppPair) {
    raw = raw.substr(0, raw.find('\0'));
    buf->resize(raw.size() + 1);
    // A share's line as Samba reads it; a reserved section's lines are kept
    // as written.
    const size_t n = s->type == kShare ? drav::share::SambaSqueeze(raw, buf->data())
                                       : raw.copy(buf->data(), raw.size());
    const std::string_view text = qlibc::TrimQuoted({buf->data(), n});
    if (s->type == kReserved)
        return QLIBCSzListPush(qlibc::InOut(s->lines), Terminated(text, buf)) >= 0;
    if (text.empty() || IsCommentLine(text)) return true;
    // Samba ignores a line that is no "key = value" and serves the share.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        QLIBC_LOG(LOG_NOTICE, "section[%s]: line [%s] is no key = value, ignored", s->name.c_str(),
                  qlibc::Visible(text, 64).c_str());
        return true;
    }
    const std::string_view key = qlibc::TrimQuoted(text.substr(0, eq));
    // A key of nothing but blanks or quotes: refused, logged and recorded as
    // the pair split refuses it.
    if (key.empty()) return QLIBCStrSepPair(Terminated(text, buf), ppPair) == 0;
    const std::string_view afterEq = text.substr(eq + 1);
    // A list keeps its quotes for its entries; the comment and the path are
    // read as Samba's string parameters are.
    std::string stringValue;
    const char *value;
    if (drav::share::IsListKey(key)) {
        value = Terminated(RawValue(afterEq), buf);
    } else if (key == "comment" || key == "path") {
        stringValue = StringValue(RawValue(afterEq));
        value = stringValue.c_str();
    } else {
        value = Terminated(qlibc::TrimQuoted(afterEq), buf);
    }
    // The key ends before '=', the value after it.
    return QLIBCSzHashSetValue(qlibc::InOut(s->pairs), Terminated(key, buf), value) >= 0;
}

}  // namespace

int drav::sharedb::BuildFrom(FILE *fp, DRAV_SHARE_DB *pDB, bool fresh) {
    if (fp == nullptr || pDB == nullptr || pDB->pDb == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Section s;
    s.lines.reset(QLIBCSzListAlloc(512));
    s.pairs.reset(QLIBCSzHashAlloc(1024));
    qlibc::SzListPtr pair(QLIBCSzListAlloc(512));
    if (!s.lines || !s.pairs || !pair) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Opened and asked once for every section's user lists and status.
    drav::GroupDBPtr groups(DRAVGroupDBOpenDefault());
    drav::UserDBPtr users(DRAVUserDBOpen());
    StoredKeys stored;
    const Reading reading{drav::validuser::AgainstOf(groups.get(), users.get()),
                          QLIBCINFODefaultIsYes("support_usb_volume") == 1,
                          fresh ? &stored : nullptr};

    qlibc::file::LineReader reader(fp);
    std::string_view view;
    std::string buf;
    bool opened = false;
    while (reader.Next(&view)) {
        // Samba reads a header after blanks too.
        const size_t first = view.find_first_not_of(" \t\v\f\r");
        if (first != std::string_view::npos && view[first] == '[' &&
            QLIBCFileIsSectionLine(view.data() + first, static_cast<int>(view.size() - first))) {
            if (opened) Store(pDB, &s, reading);
            opened = true;
            Open(&s, std::string(view.substr(first)));
            continue;
        }
        if (s.type == kOutside) continue;
        if (!Add(&s, view, &buf, qlibc::InOut(pair))) {
            QLIBC_LOG(LOG_ERR, "Failed to set section data. section[%s], draverr=0x%04X",
                      s.name.c_str(), QLIBCErrGet());
            QLIBCSzHashRemoveAll(s.pairs.get());
            QLIBCSzListRemoveAll(s.lines.get());
            s.type = kOutside;
        }
    }
    if (opened) Store(pDB, &s, reading);
    if (reader.Failed()) {
        QLIBC_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        QLIBC_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }
    if (drav::account::SyncStampSet(pDB->pDb, st) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

int DRAVShareDBBuild(FILE *fp, DRAV_SHARE_DB *pDB) {
    return drav::sharedb::BuildFrom(fp, pDB, false);
}
