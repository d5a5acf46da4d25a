/* Configuration files: key/value lines, whole lines and sections. */
#ifndef QLIBC_FILE_H
#define QLIBC_FILE_H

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

/* Writers: every change that keeps the rest of the file goes through a temporary file
 * beside it that is renamed over it. szFormat: a line format with two "%s" (key, value)
 * and its newline, "%s=%s\n" when NULL. */
int QLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat);
int QLIBCFileRemoveKey(const char *szFile, const char *szKey);
int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags);
int QLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags);

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_FILE_H */
