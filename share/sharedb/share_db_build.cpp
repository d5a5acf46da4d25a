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
        if (drav::sharedb::Put(pDB, nullptr, share.get()) == 0) return 0;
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
std::string_view RawValue(std::string_view text) {
    text.remove_prefix(text.find('=') + 1);
    return qlibc::TrimBlanks(text, qlibc::kSpaces);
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
bool IsCommentLine(const char *text) {
    return *text == '#' || *text == ';';
}

// Adds a line of the open section: false when the section must be dropped.
bool Add(Section *s, std::string *line, QLIBSZLIST **ppPair) {
    // A share's line as Samba reads it; a reserved section's lines are kept
    // as written.
    if (s->type == kShare) *line = drav::share::SambaSqueezed(*line);
    if (QLIBCStrTrimSpace(line->data(), nullptr) < 0) return false;
    const char *text = line->c_str();
    if (s->type == kReserved) return QLIBCSzListPush(qlibc::InOut(s->lines), text) >= 0;
    if (*text == '\0' || IsCommentLine(text)) return true;
    // Samba ignores a line that is no "key = value" and serves the share.
    if (const char *eq = strchr(text, '='); eq == nullptr || eq == text) {
        QLIBC_LOG(LOG_NOTICE, "section[%s]: line [%s] is no key = value, ignored", s->name.c_str(),
                  qlibc::Visible(text, 64).c_str());
        return true;
    }
    QLIBCSzListRemoveAll(*ppPair);
    if (QLIBCStrSepPair(text, ppPair) != 0) return false;
    const char *key = QLIBCSzListGet(*ppPair, 0);
    // A list keeps its quotes for its entries; the comment and the path are
    // read as Samba's string parameters are.
    if (drav::share::IsListKey(key))
        return QLIBCSzHashSetValue(qlibc::InOut(s->pairs), key,
                                   std::string(RawValue(text)).c_str()) >= 0;
    if (strcmp(key, "comment") == 0 || strcmp(key, "path") == 0)
        return QLIBCSzHashSetValue(qlibc::InOut(s->pairs), key,
                                   StringValue(RawValue(text)).c_str()) >= 0;
    return QLIBCSzHashSetValue(qlibc::InOut(s->pairs), key, QLIBCSzListGet(*ppPair, 1)) >= 0;
}

}  // namespace

int DRAVShareDBBuild(FILE *fp, DRAV_SHARE_DB *pDB) {
    if (fp == nullptr || pDB == nullptr || pDB->pDb == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Section s;
    s.lines.reset(QLIBCSzListAlloc(512));
    s.pairs.reset(QLIBCSzHashAlloc(1024));
    qlibc::SzListPtr pair(QLIBCSzListAlloc(512));
    if (!s.lines || !s.pairs || !pair) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Opened and asked once for every section's user lists and status.
    drav::GroupDBPtr groups(DRAVGroupDBOpenDefault());
    drav::UserDBPtr users(DRAVUserDBOpen());
    const Reading reading{drav::validuser::AgainstOf(groups.get(), users.get()),
                          QLIBCINFODefaultIsYes("support_usb_volume") == 1};

    qlibc::file::LineReader reader(fp);
    std::string_view view;
    std::string line;
    bool opened = false;
    while (reader.Next(&view)) {
        line.assign(view);
        // Samba reads a header after blanks too.
        const size_t first = line.find_first_not_of(" \t\v\f\r");
        if (first != std::string::npos && first > 0 && line[first] == '[') line.erase(0, first);
        if (QLIBCFileIsSectionLine(line.data(), static_cast<int>(line.size()))) {
            if (opened) Store(pDB, &s, reading);
            opened = true;
            Open(&s, line);
            continue;
        }
        if (s.type == kOutside) continue;
        if (!Add(&s, &line, qlibc::InOut(pair))) {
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
