/* Configuration files: key/value lines, whole lines and sections. */
#ifndef QLIBC_FILE_H
#define QLIBC_FILE_H

#include <stdio.h>

#include "hash.h"
#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Line matching. Flags: 0x1 the last matching line instead of the first (readers and
 * writers that stop at a match), 0x2 the line begins with the pattern, 0x4 the line
 * ends with it before its newline, 0x400 caseless; 0x200 (QLIBCFileAddLine) after the
 * matching line, or at the end without a pattern. */
int QLIBCFileLineKeyMatch(char *line, const char *szKey);
int QLIBCFileLineMatch(const char *line, const char *szPattern, int flags);

/* Readers. */
int QLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags);
int QLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szText, int dflt);
int QLIBCFileGetLine(const char *szFile, const char *szPattern, char *szLine, int cbLine,
                     int flags);
/* Pairs into *ppHash (which moves when it grows): every pair, or with pKeys only the
 * first of each listed key; key and value split at one of the bytes of szSep. */
int QLIBCFileGetKeys(const char *szFile, QLIBSZLIST *pKeys, QLIBSZHASH **ppHash, const char *szSep);
/* Every "key=value" pair of the file, sections ignored, into *ppHash. */
int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash);

/* Writers: every change that keeps the rest of the file goes through a temporary file
 * beside it that is renamed over it. szFormat: a line format with two "%s" (key, value)
 * and its newline, "%s=%s\n" when NULL. */
int QLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat);
int QLIBCFileRemoveKey(const char *szFile, const char *szKey);
/* One pass: the keys of pSet replaced where they stand or added at the end, those of
 * pRemove dropped; every key written or removed is taken out of its hash. */
int QLIBCFileSetKeys(const char *szFile, QLIBSZHASH *pSet, QLIBSZHASH *pRemove,
                     const char *szFormat);
int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags);
int QLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags);

/* Sections: "[name]" header lines, each followed by its pairs. szFormat: a pair format
 * with "%s" for the key, '=', "%s" for the value and a newline; "%s=%s\n" when NULL.
 * Pairs are written in the slot order of the hash. */
int QLIBCFileIsSectionLine(const char *line, int len);
int QLIBCFileMatchSection(const char *line, int len, const char *szSection);
int QLIBCFileCheckFormat(const char *szFormat);
int QLIBCSzHashToFile(FILE *fp, const char *szSection, const QLIBSZHASH *pHash,
                      const char *szFormat);
int QLIBCFileGetSection(const char *szFile, const char *szSection, QLIBSZHASH **ppHash);
int QLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             char *szValue, int cbValue);
int QLIBCFileEnumSection(const char *szFile, QLIBSZLIST **ppList);
int QLIBCFileAddSection(const char *szFile, const char *szSection, const QLIBSZHASH *pHash,
                        const char *szFormat);
/* flags 0x1 replaces the section (renamed when szNewName is given), else removes it. */
int QLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName,
                           const QLIBSZHASH *pHash, int flags, const char *szFormat);
int QLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                        const QLIBSZHASH *pHash, const char *szFormat);
int QLIBCFileRemoveSection(const char *szFile, const char *szSection);
int QLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_FILE_H */
