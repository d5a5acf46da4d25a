/*
 * Holds the steps that turn account files into cache records: parsing ids, finding a number mark,
 * storing lines, adding directory accounts and stamping the result. MarkNumber and LineBuild read
 * through a SourceReads, and SyncStampsSet must be given the same object after them to find each
 * file's stat. LdapBuild reads its list directly and sets its own sync time. The callbacks stop a
 * read through their return value and leave what they found in captured variables.
 */
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "share/user/user_db_build.h"

namespace drav::user {

// An index past the end and an empty field both give "", so a caller cannot tell them apart.
std::string FieldOf(std::string_view line, size_t i) {
    const std::vector<std::string_view> fields = qlibc::Split(line, ':');
    return i < fields.size() ? std::string(fields[i]) : std::string();
}

bool ParseId(const std::string &field, unsigned *pId) {
    // strtoul reports overflow through errno and does not clear it on success, so an older error
    // would be taken for its own.
    errno = 0;
    char *end = nullptr;
    unsigned long v = strtoul(field.c_str(), &end, 10);
    // Where long has 64 bits, larger values arrive without an error, and "-1" wraps to one of
    // them; both are refused here.
    if (errno != 0 || v > 0xFFFFFFFFUL) return false;
    // strtoul also gives 0 for text without digits: "0" and "000" pass, while "" and "abc" fail.
    if (v == 0 && (field.empty() || field[0] != '0')) return false;
    *pId = static_cast<unsigned>(v);
    return true;
}

int MarkNumber(const char *szPath, const char *szMark, long *pNumber, account::SourceReads *reads) {
    size_t cbMark = strlen(szMark);
    int rc = reads->Lines(szPath, [&](std::string_view line) {
        size_t hash = line.find('#');
        if (hash == std::string_view::npos || line.substr(hash, cbMark) != szMark)
            return qlibc::file::Visit::kNext;
        std::string rest(line.substr(hash + cbMark));
        char *end = nullptr;
        // Without digits strtol gives 0, so a bare mark still replaces the number.
        long n = strtol(rest.c_str(), &end, 10);
        *pNumber = n;
        // A mark followed by "1030$" ends the search with 1030; one followed by "1030" alone is
        // kept only until a later mark replaces it.
        return *end == '$' ? qlibc::file::Visit::kStop : qlibc::file::Visit::kNext;
    });
    // A file that does not open is the one failure passed on; otherwise the caller learns from
    // *pNumber whether a mark was found.
    return rc == QLIBC_E_OPEN ? QLIBC_E_OPEN : 0;
}

// Takes the last key for the largest id, which holds because the keys are zero-padded to one
// width.
int LargestIdKey(QLIBBDB *pIndex, int *pId) {
    if (QLIBCBdbCursorSetType(pIndex, QLIBBDB_CURSOR_LAST) != 0)
        return QLIBC_FAIL(drav::share::kErrIdCursor);
    void *pKey = nullptr, *pData = nullptr;
    int cbKey = 0, cbData = 0;
    int rc = QLIBCBdbCursorGet(pIndex, 1, &pKey, &cbKey, &pData, &cbData);
    // The key is copied out before both buffers are freed, and strnlen keeps the copy within cbKey
    // even if no NUL was stored.
    std::string key =
        rc == 0 ? std::string(static_cast<char *>(pKey), strnlen(static_cast<char *>(pKey), cbKey))
                : "";
    QLIBCBdbFree(pKey);
    QLIBCBdbFree(pData);
    if (rc != 0) return QLIBC_FAIL(QLIBC_E_DBGET);
    unsigned id = 0;
    // ParseId reads base 10, so the padding is harmless: 0000000000001026 gives 1026 and is not
    // read as octal.
    if (!ParseId(key, &id)) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    *pId = static_cast<int>(id);
    return 0;
}

int LineBuild(QLIBBDB *pDb, const char *szPath, const char *szSep, int cbUpper, const char *szWhat,
              account::SourceReads *reads) {
    if (pDb == nullptr || szPath == nullptr || szSep == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    bool failed = false;
    int rc = reads->Lines(szPath, [&](std::string_view raw) {
        if (!raw.empty() && raw[0] == '#') return qlibc::file::Visit::kNext;
        std::string value(qlibc::WithoutNewline(raw));
        value.resize(raw.size());  // the newline's place a NUL, as stored
        size_t sep = value.find(szSep);
        if (sep == std::string::npos) {
            QLIBC_LOG(LOG_ERR, "%s format error, %s name = %s", szPath, szWhat, value.c_str());
            return qlibc::file::Visit::kNext;
        }
        std::string name = value.substr(0, sep);
        std::string upper(static_cast<size_t>(cbUpper), '\0');
        if (!UpperName(name.c_str(), upper.data(), cbUpper)) {
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        // The key is the text and its NUL, not the whole buffer of cbUpper bytes; the value keeps
        // the length of the line as read.
        if (QLIBCBdbSet(pDb, upper.c_str(), static_cast<int>(strlen(upper.c_str())) + 1,
                        value.data(), static_cast<int>(value.size())) != 0) {
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        return qlibc::file::Visit::kNext;
    });
    // No code is recorded here, so the error left by the failing call stands.
    if (failed || rc == qlibc::file::kVisitFailed) return -1;
    if (rc == QLIBC_E_READ) {
        QLIBC_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        return QLIBC_FAIL(rc);
    }
    if (rc != 0) return QLIBC_FAIL(rc);
    return 0;
}

int LdapBuild(QLIBBDB *pNameDb, const char *szList, const char *szValueFmt, int cbUpper,
              const char *szNothing, const char *szErrnoWord) {
    if (pNameDb == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char szBound[8] = {};
    // An absent or empty key, or a value other than "yes" in any case, is success with nothing
    // written.
    if (QLIBCFileGetKeyValue("/etc/dravinfo.conf", "ldapbinded", szBound, sizeof(szBound), 0) <=
            0 ||
        strcasecmp(szBound, "yes") != 0)
        return 0;
    int written = 0;
    bool failed = false;
    int rc = qlibc::file::ReadLines(szList, [&](std::string_view line) {
        // The last colon ends the name, so a name may hold colons itself: "a:b:5" gives "a:b".
        size_t colon = line.rfind(':');
        if (colon == std::string_view::npos) return qlibc::file::Visit::kNext;
        std::string name(line.substr(0, colon));
        std::string upper(static_cast<size_t>(cbUpper), '\0');
        if (QLIBCUnicodeUTF8StrUpper(name.c_str(), upper.data(), cbUpper) < 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        std::string value(szValueFmt);
        // The format must hold a "%s", since replace throws when find has no match. With
        // "%s:x:-1:-1:::" the name bob gives "bob:x:-1:-1:::".
        value.replace(value.find("%s"), 2, name);
        char *szValue = strdup(value.c_str());
        if (szValue == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCCheckAndRealloc() failed! draverr=0x%04X", QLIBCErrGet());
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        int set = QLIBCBdbSet(pNameDb, upper.c_str(), static_cast<int>(strlen(upper.c_str())) + 1,
                              szValue, static_cast<int>(strlen(szValue)) + 1);
        free(szValue);
        if (set != 0) {
            QLIBC_LOG(LOG_ERR, "QLIBCBdbSet() failed! draverr=0x%04X", QLIBCErrGet());
            failed = true;
            return qlibc::file::Visit::kFail;
        }
        ++written;
        return qlibc::file::Visit::kNext;
    });
    if (rc == QLIBC_E_OPEN) {
        QLIBC_LOG(LOG_ERR, "fopen(%s) failed. %s%s", szList, szErrnoWord, strerror(errno));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (failed) return -1;
    // A list that yields no account is logged but still succeeds, and its sync time is set all the
    // same.
    if (written == 0) QLIBC_LOG(LOG_ERR, "%s", szNothing);
    (void)QLIBCBdbFileSyncTimeSet(pNameDb, szList);
    return 0;
}

int SyncStampsSet(const std::vector<SyncOf> &syncs, const account::SourceReads &reads,
                  int missingCode) {
    for (const SyncOf &s : syncs) {
        bool sure = false;
        const struct stat *st = reads.Of(s.szPath, &sure);
        if (st == nullptr) {
            // No system call has failed at this point, so errno is set by hand for the log line.
            errno = ENOENT;
            QLIBC_LOG(LOG_ERR, "stat [%s] failed!! errno=%d/%m", s.szPath, errno);
            return QLIBC_FAIL(missingCode);
        }
        // One source may feed several databases; if a later one fails, those before it keep their
        // new stamp.
        for (QLIBBDB *db : s.dbs)
            if (account::SyncStampSet(db, *st, sure) != 0) {
                QLIBC_LOG(LOG_ERR, "QLIBCBdbConfSyncTimeSet() failed!! draverr=0x%04X",
                          QLIBCErrGet());
                return -1;
            }
    }
    return 0;
}

// The tool's result is dropped, so a failed event entry does not affect the build.
void LogLdapEvent() {
    (void)qlibc::proc::RunQuiet({"/usr/drav/bin/dravlogset1", "sys", "err", "0x1180050A"});
}

}  // namespace drav::user
