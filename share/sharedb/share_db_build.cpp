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

// Stores the section read: -1 for an empty or dropped one.
int SetOne(DRAV_SHARE_DB *pDB, const Section &s, DRAV_GROUP_DB *pGroups, DRAV_USER_DB *pUsers) {
    if (s.type == kReserved) {
        if (s.lines->nItem <= 0) return -1;
        if (QLIBCListDBSet(pDB->pDb, s.name.c_str(), s.lines.get()) == 0) return 0;
        QLIBC_LOG(LOG_ERR, "QLIBCListDBSet [%s] failed. draverr=0x%04X", s.name.c_str(),
                  QLIBCErrGet());
        return -1;
    }
    if (s.type == kShare) {
        if (s.pairs->nItem <= 0) return -1;
        drav::SharePtr share(
            drav::share::AllocFromSection(s.name.c_str(), s.pairs.get(), pGroups, pUsers));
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

void Store(DRAV_SHARE_DB *pDB, Section *s, DRAV_GROUP_DB *pGroups, DRAV_USER_DB *pUsers) {
    if (SetOne(pDB, *s, pGroups, pUsers) != 0)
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

// Adds a line of the open section: false when the section must be dropped.
bool Add(Section *s, std::string *line, QLIBSZLIST **ppPair) {
    // A share's line as Samba reads it; a reserved section's lines are kept
    // as written.
    if (s->type == kShare) *line = drav::share::SambaSqueezed(*line);
    if (QLIBCStrTrimSpace(line->data(), nullptr) < 0) return false;
    const char *text = line->c_str();
    if (s->type == kReserved) return QLIBCSzListPush(qlibc::InOut(s->lines), text) >= 0;
    if (*text == '\0') return true;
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
                                   drav::share::SambaString(RawValue(text)).c_str()) >= 0;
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
    // Opened once for every section's user lists.
    drav::GroupDBPtr groups(DRAVGroupDBOpenDefault());
    drav::UserDBPtr users(DRAVUserDBOpen());

    qlibc::file::LineReader reader(fp);
    std::string_view view;
    std::string line;
    bool opened = false;
    while (reader.Next(&view)) {
        line.assign(view);
        if (QLIBCFileIsSectionLine(line.data(), static_cast<int>(line.size()))) {
            if (opened) Store(pDB, &s, groups.get(), users.get());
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
    if (opened) Store(pDB, &s, groups.get(), users.get());
    if (reader.Failed()) {
        QLIBC_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        QLIBC_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        return QLIBC_FAIL(QLIBC_E_FSTAT);
    }
    if (QLIBCBdbConfSyncTimeSet(pDB->pDb, static_cast<int>(st.st_mtime)) != 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}
