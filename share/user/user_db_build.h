// The steps that the user and group cache builds share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "share/user/user_internal.h"

namespace drav::user {

// Field i of a colon-separated line ("" when it has fewer).
std::string FieldOf(std::string_view line, size_t i);
// An id field as an unsigned decimal: false for a conversion error or a 0
// from a field that does not begin with '0'.
bool ParseId(const std::string &field, unsigned *pId);

// The number after the first mark text (at a line's first '#') that is
// followed by '$', else after the last mark read; *pNumber stays when there
// is none. 0, or the code to record (0x0900). The read is noted in reads.
int MarkNumber(const char *szPath, const char *szMark, long *pNumber, account::SourceReads *reads);
// The largest id of an id index: the key of its last record. 0, or -1 with
// 0x8000 (cursor), 0xB200 (read) or 0x4000 (the key is no number).
int LargestIdKey(QLIBBDB *pIndex, int *pId);

// One source file into one cache file: each line not beginning with '#'
// under its first field upper-cased (into cbUpper bytes); lines without the
// separator are logged as a format error of a szWhat ("user", "group") name
// and skipped. The read is noted in reads. 0 or -1.
int LineBuild(QLIBBDB *pDb, const char *szPath, const char *szSep, int cbUpper, const char *szWhat,
              account::SourceReads *reads);

// Stores each source's stamp as the build read it (SourceReads::Of) as the
// sync record of its cache files; a source the build did not read is logged
// as a failed stat and fails with missingCode. 0 or -1.
struct SyncOf {
    const char *szPath;
    std::vector<QLIBBDB *> dbs;
};
int SyncStampsSet(const std::vector<SyncOf> &syncs, const account::SourceReads &reads,
                  int missingCode);

// The directory-service accounts of a list file into the name file when
// "ldapbinded" is "yes": the text before each line's last ':' upper-cased,
// its value szValueFmt (one "%s") with the name; a list that does not open is
// logged with szErrnoWord before the error text. 0 or -1.
int LdapBuild(QLIBBDB *pNameDb, const char *szList, const char *szValueFmt, int cbUpper,
              const char *szNothing, const char *szErrnoWord);
// Puts the failed directory-service build into the system event log.
void LogLdapEvent();

}  // namespace drav::user
