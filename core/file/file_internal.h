// Helpers of the configuration-file modules only: the line rules that every reader
// and writer applies alike, the section rules, and the in-place cases of a change
// (a missing file made, a line found by number). The line reader and the rewrite
// that other modules use too are in core/cxx/file.h.
//
// Helpers that can fail return 0 or the library error code, and the public module
// records it, so that the error state names the module that failed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"

namespace qlibc::file {

// Reads a section into a new hash: its pair count, 0 for an absent or empty
// section, -1 with the reader's code (or 0x0200).
int LoadSection(const char *szFile, const char *szSection, SzHashPtr *hash);

// Removes the temporaries of MakeTempAt's prefix (its template less "XXXXXX") in
// the directory open as dirFd, and those that a rewrite of one of them made
// beside it, that belong to a maker no longer running, as MakeTempAt and
// MakeTempDirAt remove them: for a writer that places its file without one, so
// that what a killed run of it left still goes.
void SweepDeadTemps(int dirFd, std::string_view prefix);

// MakeTempAt, which also gives the new file's status (*pMade) as it was made.
int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName, struct stat *pMade);

// The C API's temporary: six drawn characters in place of the template's
// "XXXXXX" (written into it), the file made as MakeTemp makes it in the
// template's folder, opened as MakeTemp opens it (*pDir). No sweep takes it:
// its caller closes it before the rename. The descriptor, or -1 with errno.
int MakeTempInPlace(char *szTemplate, Fd *pDir);

// ---- line rules ----

// TrimBlanks, then one pair of enclosing double quotes when at least two bytes remain.
std::string_view TrimField(std::string_view text);

inline bool IsCommentLine(std::string_view line) {
    return !line.empty() && (line.front() == '#' || line.front() == ';');
}

// A line split as the key readers split it: the key is the first non-empty field
// before a delimiter ('=' unless others are given; leading delimiters are skipped),
// the rest what follows the delimiter that ends it.
struct KeyField {
    bool found = false;      // the line has a non-empty field at all
    std::string_view raw;    // the line from its start to the end of the key field
    std::string_view key;    // the key field, trimmed and unquoted
    bool hasEquals = false;  // an '=' ended the field
    std::string_view rest;   // after that '=' (empty without one)
};
KeyField SplitKey(std::string_view line, std::string_view delims = "=");

// A line split as a pair of a section or of the whole file: key before the first
// '=', key and value trimmed and unquoted; false without '=' or with an empty key.
bool SplitPair(std::string_view line, std::string_view *key, std::string_view *value);

// The pairs of a reader's lines stored into the caller's hash (made on the first
// pair), the key and value copied into buffers that keep their room from line to line.
class PairStore {
  public:
    explicit PairStore(QLIBSZHASH **ppHash) : ppHash_(ppHash) {}
    // A line's pair (SplitPair) stored: kNext, also for a line that is no pair;
    // kFail when the hash cannot take it.
    Visit Store(std::string_view line);
    // The pairs the hash holds, 0 without a hash.
    int Count() const { return *ppHash_ != nullptr ? (*ppHash_)->nItem : 0; }

  private:
    QLIBSZHASH **ppHash_;
    std::string key_, value_;
};

// Whether a line that is no comment has the key, byte for byte after trimming.
bool LineHasKey(std::string_view line, std::string_view key);

// The value in the rest of a pair line: up to the newline, trimmed. Nothing but
// blanks is no value (false); two double quotes are an empty value (true).
bool ValueOf(std::string_view rest, std::string_view *value);

// The line matcher: flags 0x2 prefix, 0x4 suffix, 0x400 caseless; a comment line
// never matches. The scratch strings hold the caseless copies and keep their room
// from line to line.
struct MatchScratch {
    std::string copy;         // a NUL-ended copy for the upper-casing
    std::string line;         // the upper-cased line
    std::string patternFrom;  // the pattern that `pattern` holds upper-cased
    std::string pattern;
    bool patternSet = false;
    bool patternOk = false;
};
bool LineMatches(std::string_view line, std::string_view pattern, int flags, MatchScratch *scratch);

// Text that a writer puts into a file must not begin lines of its own.
bool HasLineBreak(const char *text);
// Whether a key or value of the hash (NULL: none) holds a line break.
bool HashHasLineBreak(const QLIBSZHASH *pHash);

// ---- sections ----

// A header: first byte '[', last byte that is not white space (isspace) ']'.
bool IsSectionHeader(std::string_view line);
// The header names the section: '[', the name, ']', then only white space.
bool NamesSection(std::string_view line, std::string_view name);
// What a section write takes: a usable pair format (0x4000 and then 0x0D00 when not),
// and a name and pairs that cannot begin lines of their own (0x0D00). 0 or the code.
int CheckSectionInput(const char *szSection, const QLIBSZHASH *pHash, const char *szFormat);
// Writes "[name]\n" (when a name is given) and every pair in slot order: 0 or 0x0B00.
int WriteSection(FILE *fp, const char *szSection, const QLIBSZHASH *pHash, const char *szFormat);

// ---- the place of a stored file ----

// Whether the way to an absolute path passes a folder that every account can
// write (sticky and writable by others: /tmp), walked without following a link.
bool InSharedFolder(std::string_view path);

// Where the writers reach a stored file: an absolute path only through its
// folder opened as qlibc::dirs::OpenRootParent opens it (no link on the way
// followed, every folder root's alone or sticky), by its name in it, so that
// a way through a folder another account owns or can write is refused; a
// relative path by the path. (A reader walks so only where the way passes a
// shared folder: OpenToRead.) The directory and name are the place's, open
// only where it was walked.
struct FilePlace : dirs::Place {
    bool shared = false;  // dir itself is one others can write (sticky): its
                          // entries are root's own or an account's plants
    bool Fixed() const { return dir.Ok(); }
};
// 0 with the place; 0x0900 when a fixed file's way is refused (logged).
int PlaceOfFile(const char *szPath, FilePlace *pPlace);
// The rest of PlaceOfFile for a folder OpenRootParent gave: whether others can
// write it. 0, or 0x0900 (the folder closed).
int SettlePlace(FilePlace *pPlace);
// Whether accounts other than its owner can write the folder of that status.
inline bool OthersCanWrite(const struct stat &dir) {
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// What stands at the name of a fixed place, the entry itself.
enum class AtName {
    kMissing,
    kRootsOwn,  // a regular file of root's with one link
    kRootsDir,  // a folder of root's: no plant, and no file
    kPlanted,   // anything else in a shared folder (a link, a fifo, a hard
                // link, another account's file or folder)
    kOther,     // anything else in a folder of root's alone
    kUnknown,   // it cannot be looked at
};
AtName WhatIsAt(int dirFd, const char *szName, bool shared, struct stat *pSt = nullptr);
inline AtName WhatIsAt(const FilePlace &place, struct stat *pSt = nullptr) {
    return WhatIsAt(place.dir.Get(), place.name.c_str(), place.shared, pSt);
}

// The mode of a file that a writer makes in a shared folder: 0666 less the
// umask, and never writable by another account.
mode_t FixedFileMode();

// A fixed file opened as a stream of mode szMode, made when missing. In a
// shared folder as root's own (qlibc::dirs::OpenRootFile with flags, made
// FixedFileMode()): whatever an account planted at the name is taken back,
// never written through, and root's own folder at the name fails it (EISDIR);
// in a folder of root's alone the entry in it with flags. NULL with errno.
FILE *OpenRootStream(const char *szPath, const FilePlace &place, int flags, const char *szMode);

// ---- writing and in-place changes ----

// The format filled with key and value: 0 or 0x0B00.
int PutPair(FILE *fp, const char *szFormat, std::string_view key, std::string_view value);

// Results of the helpers below besides 0 and the error codes (kUnchanged, -4, is
// the rewrite's).
inline constexpr int kMissing = -1;  // the file does not exist (nothing recorded)
inline constexpr int kRaced = -2;    // the file appeared while it was being created
inline constexpr int kCreated = -3;  // the file was missing and has been made

// Opens an existing file with the fopen mode ("r" or "r+"; "e" is added) and
// fstats it: 0, kMissing, 0x0900 (cannot open, or a directory) or 0x2700. A
// fixed file in a shared folder is opened as qlibc::dirs::OpenRootFile opens
// it: what an account planted at the name is no file (kMissing), so that the
// writer puts root's own in its place.
// walked, when given, gets the folder of a fixed file (for the Rewrite of the
// same call: no second walk).
int OpenExisting(const char *szPath, const char *szMode, FilePtr *fp, struct stat *st,
                 dirs::Place *walked = nullptr);

// Makes a missing file in place (0666 less the umask) and lets fill write it; flushed
// and synced (a fixed file in a shared folder: through a Rewrite, whose rename
// replaces a plant at the name). A file that appeared meanwhile is left alone (kRaced); what was
// made is removed again when a step fails. 0, kRaced, 0x0900 or the code of fill or 0x0B00.
int CreateInPlace(const char *szPath, const qlibc::FunctionRef<int(FILE *)> &fill);

// Opens the file, or makes it with fill when it is missing: 0 (fp and st set),
// kCreated, or an error code. Only a missing file is made: one that exists but cannot
// be opened is never truncated.
int OpenOrCreate(const char *szPath, const char *szMode, FilePtr *fp, struct stat *st,
                 const qlibc::FunctionRef<int(FILE *)> &fill, dirs::Place *walked = nullptr);

// The number (from 1) of the first line that matches, with 0x1 of the last; 0 when
// none does. 0, or 0x0A00 when the file cannot be read to its end.
int FindLine(LineReader *reader, const char *szPattern, int flags, long *number);

// Rewrites a file with one change at the line numbered target (from 1): the new line
// goes before it, or replaces it (and with no new line the line is dropped). A target
// past the last line puts the new line at the end. The reader is rewound first.
// 0 or the error code.
enum class AtLine { kInsertBefore, kReplace };
int RewriteAtLine(const char *szFile, const struct stat &st, LineReader *reader, long target,
                  AtLine how, const char *szLine);

}  // namespace qlibc::file
