// Reading and rewriting stored files, line by line: what every module that reads a
// configuration file or changes one uses. Reading goes through ReadLines, a change
// of a stored file through RewriteFile (or RewriteLines when the caller has opened
// the file itself), so that a reader sees the whole old file or the whole new one.
//
// Helpers that can fail return 0 or the library error code, and the calling module
// records it, so that the error state names the module that failed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"

#pragma GCC visibility push(default)

namespace qlibc::file {

using qlibc::FilePtr;

// Streams of this library serve one thread (the library's processes have no others),
// so they skip the per-call stream locking that dominates reading line by line.
FILE *Unlocked(FILE *fp);
// fopen with the mode and "e" (close on exec), as an unlocked stream. A file
// whose way passes a folder that every account can write (/tmp) is only read
// ("r"), and only as root's own, opened as qlibc::dirs::OpenRootFile opens it:
// an account's entry at the name gives NULL with EPERM.
FILE *OpenStream(const char *szPath, const char *szMode);
// OpenStream(szPath, "r") as a descriptor, for a reader that needs no stream.
qlibc::Fd OpenToRead(const char *szPath);

// ---- reading ----

// Reads a file's lines in one pass over large chunks of its descriptor, into one
// buffer that grows only to hold the longest line: no allocation per line. Lines
// may hold any byte, NUL included; the last one may lack its newline.
class LineReader {
  public:
    explicit LineReader(FILE *fp) : fd_(fileno(fp)) {}
    explicit LineReader(int fd) : fd_(fd) {}
    ~LineReader() { free(buf_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line, newline included; valid until the next call. False at the end
    // or on a read error.
    bool Next(std::string_view *line);

    // What NextHolding gives.
    enum class Scan {
        kLine,    // the next line that holds the needle, newline included
        kPassed,  // whole lines before it that do not hold it, as they stand in the file
        kEnd,     // the end, or a read error (see Failed)
    };
    // Looks for the needle in large runs of whole lines, so that the lines that
    // cannot hold it are never cut apart. The passed lines come before the line that
    // holds the needle, in one or more runs (a run ends where the buffer is refilled);
    // the text is valid until the next call. Needles across a newline are no line's.
    Scan NextHolding(std::string_view needle, std::string_view *text);
    // The next line that holds the needle; the lines before it are passed over. False
    // at the end or on a read error.
    bool NextLineHolding(std::string_view needle, std::string_view *line) {
        Scan s;
        while ((s = NextHolding(needle, line)) == Scan::kPassed) {
        }
        return s == Scan::kLine;
    }
    // After Next gave false: the file could not be read to its end.
    bool Failed() const { return failed_; }
    // Whether the last line read ended with a newline (true before any line).
    bool LastHadNewline() const { return lastNewline_; }
    // Back to the first line; false when the file cannot be rewound.
    bool Rewind();

  private:
    bool Fill();

    int fd_;
    char *buf_ = nullptr;
    size_t cap_ = 0;
    size_t begin_ = 0;  // unread bytes are buf_[begin_, end_)
    size_t end_ = 0;
    size_t read_ = 0;  // bytes read from the descriptor so far
    bool eof_ = false;
    bool failed_ = false;
    bool lastNewline_ = true;
    size_t hitEnd_ = 0;  // NextHolding found the line buf_[begin_, hitEnd_) (0: none)
};

// What a visitor of ReadLines asks for after each line.
enum class Visit { kNext, kStop, kFail };
inline constexpr int kVisitFailed = -1;

// The loop of ReadLines and ReadLinesHolding over a stream the caller opened:
// next(reader, &line) gives the lines to visit.
template <class N, class F>
int VisitLinesOf(int fd, N &&next, F &&visit) {
    LineReader reader(fd);
    std::string_view line;
    while (next(&reader, &line)) {
        switch (visit(line)) {
            case Visit::kNext:
                break;
            case Visit::kStop:
                return 0;
            case Visit::kFail:
                return kVisitFailed;
        }
    }
    return reader.Failed() ? QLIBC_E_READ : 0;
}

template <class N, class F>
int ReadLinesOf(const char *szFile, N &&next, F &&visit) {
    const qlibc::Fd fd = OpenToRead(szFile);
    if (!fd.Ok()) return QLIBC_E_OPEN;
    return VisitLinesOf(fd.Get(), next, visit);
}

// Opens a file for reading and gives each of its lines (newline included) to
// visit, in order. 0 when the file was read to its end or visit stopped; 0x0900
// when it does not open; 0x0A00 when it could not be read to its end (a stop
// before the fault counts as read); kVisitFailed when visit failed. The caller
// records a positive code, so that the error state names its own module.
template <class F>
int ReadLines(const char *szFile, F &&visit) {
    return ReadLinesOf(
        szFile, [&](LineReader *r, std::string_view *line) { return r->Next(line); }, visit);
}

// ReadLines over a stream the caller opened (and closes), from where it stands:
// the same results but 0x0900.
template <class F>
int ReadStreamLines(FILE *fp, F &&visit) {
    return VisitLinesOf(
        fileno(fp), [&](LineReader *r, std::string_view *line) { return r->Next(line); }, visit);
}

// ReadLines for a visitor that passes over every line without the needle: only the
// lines that hold it are given to visit, found by NextHolding.
template <class F>
int ReadLinesHolding(const char *szFile, std::string_view needle, F &&visit) {
    return ReadLinesOf(
        szFile,
        [needle](LineReader *r, std::string_view *line) {
            return r->NextLineHolding(needle, line);
        },
        visit);
}

// How ReadWhole takes the file at the path.
struct WholeFrom {
    bool noLink = false;       // a link at the path is refused (ELOOP), not followed
    bool regularOnly = false;  // anything but a regular file is refused before a read
};

// The whole content of a file, read through one descriptor into *pOut (replaced).
// 0; 0x0900 when it does not open (errno kept: ENOENT for a missing file) or is
// refused by `from`; 0x0A00 when it cannot be read to its end. pSt, when given,
// gets the status of the file opened. The caller records a code.
int ReadWhole(const char *szPath, std::string *pOut, const WholeFrom &from = {},
              struct stat *pSt = nullptr);

// ---- writing: each gives 0 or 0x0B00 ----

int PutText(FILE *fp, std::string_view text);
int PutLine(FILE *fp, std::string_view text);  // the text and "\n"

// ---- rewriting ----

// Owner, group and permission bits that a rewritten file gets.
struct FileOwner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};
FileOwner OwnerOf(const struct stat &st);
// A file made from nothing: 0644, the real user and group of the process.
FileOwner NewFileOwner();

// A writer's temporary file, made from a template whose last six characters are
// "XXXXXX": six random characters in their place (62^6 names, as mkstemp draws,
// so that no account can fill a template in a folder it can write and make
// every later rewrite fail) and three more after them that a hash of the name
// gives, so that the writers' temporaries are told from other files of that
// shape ("smb.conf.backup"). It is created new (O_EXCL, mode 0600, close-on-exec)
// and held under an exclusive flock for as long as its open file lives: a
// temporary of the template whose lock is free belongs to a writer that no longer
// runs (killed), and is removed before the new one is made, here only, so that
// none in use is touched; only the maker's owner's own (one link) goes, never
// a file of that name that another account put there. The descriptor (the
// name into *pName), or -1 with errno (the caller records 0x0900). A writer
// that renames other files over the name holds the lock of the first only: it
// takes a lock of its own around the sweeps. A folder whose way passes one
// that every account can write (/tmp) is opened as qlibc::dirs::OpenRootDir
// opens it (EPERM for a link or an account's folder).
int MakeTemp(const char *szTemplate, std::string *pName);
// MakeTemp in the directory open as dirFd, szTemplate a name of it ("XXXXXX" at
// its end, no '/'): the descriptor (the name into *pName), or -1 with errno
// (EINVAL for a template that is not such a name).
int MakeTempAt(int dirFd, const char *szTemplate, std::string *pName);
// A temporary folder made as MakeTempAt makes a file (mode as mkdir(2) gives
// it, less the umask), its descriptor (O_RDONLY|O_DIRECTORY) held under the
// lock: a folder of the template that is this process's own and not locked
// was left by a maker that no longer runs and is removed first, with what
// its owner made in it (another account's entries stay, and the folder with
// them). The descriptor (the name into *pName), or -1 with errno.
int MakeTempDirAt(int dirFd, const char *szTemplate, mode_t mode, std::string *pName);
// A work folder beside a path, as MakeTemp makes a file: MakeTempDirAt in the
// template's folder (opened as MakeTemp opens it), mode 0700 whatever the
// umask, so that only its maker puts anything in it. Held as long as the
// descriptor lives; the name, the folder as the caller wrote it, into *pName.
int MakeTempDir(const char *szTemplate, std::string *pName);
// The sweep that MakeTemp runs before it makes one, alone: the dead
// temporaries of the template, and those that a rewrite of one made beside
// it, for a reader that makes none and clears what a killed writer left.
void SweepDeadTempsOf(const char *szTemplate);

// The rewrite of a stored file: a temporary file beside it ("<path>." and nine
// characters, made by MakeTemp), written by the caller, flushed, given the owner and mode, synced,
// renamed over the file; then the directory is synced. Until Commit succeeds the file is untouched;
// a temporary file that is not committed is removed, and one that a killed writer left is removed
// by the next rewrite of the file. A fixed file whose way passes a folder that every account can
// write (/tmp) is reached through its folder opened as qlibc::dirs::OpenRootParent opens it (a
// link or an account's folder on the way refused): the temporary is made in that folder and
// renamed over the name there, so a link, fifo or file an account left at the name is replaced,
// never followed, and a folder there is taken away first.
class Rewrite {
  public:
    Rewrite() = default;
    ~Rewrite() { Abandon(); }
    Rewrite(const Rewrite &) = delete;
    Rewrite &operator=(const Rewrite &) = delete;

    // Makes the temporary file: 0 or 0x0900. Its name is the path and the suffix,
    // which ends in "XXXXXX" (a file whose readers expect another name gives its own).
    int Open(const char *szPath, const FileOwner &owner, const char *szSuffix = ".XXXXXX");
    // Open in the folder a caller of the same call has walked to the path as
    // the writers walk it (taken from *walked, left empty); none walked (its
    // folder not open): as Open.
    int OpenIn(dirs::Place *walked, const char *szPath, const FileOwner &owner);
    FILE *Stream() const { return fp_; }
    const std::string &TempName() const { return temp_; }
    // 0; 0x0B00 for flush, owner, mode, sync or close; 0x2800 for the rename.
    int Commit();
    // Gives up: the temporary file is removed and the file stays as it was.
    void Abandon();

  private:
    // The rename of a fixed file's temporary in dir_: 0 or 0x2800.
    int PlaceFixed();
    int OpenAt(dirs::Place *walked, const char *szPath, const FileOwner &owner,
               const char *szSuffix);

    std::string path_;
    std::string temp_;
    FileOwner owner_{};
    FILE *fp_ = nullptr;
    qlibc::Fd hold_;  // the temporary's lock, kept past the stream's close until the rename
    qlibc::Fd dir_;   // a fixed file's checked folder, with the names in it
    std::string name_;
    std::string tempName_;
    std::optional<FileOwner> made_;  // the temporary's, where its maker told them
    // The stream's buffer: whole files are written, in large blocks (the
    // buffer stdio picks is the block size, 1 KiB on some file systems).
    std::unique_ptr<char[]> buf_;
};

// The owner, group and mode of the regular file at szPath (a link is not followed),
// else fallback: what a whole new content of that file keeps. A fixed file in a
// folder that every account can write keeps them only when it is root's own (a
// regular file of root's with one link), never what an account put there.
FileOwner OwnerOrDefault(const char *szPath, const FileOwner &fallback = NewFileOwner());
// A whole new content in place of szPath through a Rewrite with the owner given: the
// old file stays whole until the new one is complete. 0, or Rewrite's code (0x0900
// for the temporary file, 0x0B00 for a write, 0x2800 for the rename), with errno
// of the failure kept for the caller's log line.
int ReplaceWhole(const char *szPath, std::string_view content, const FileOwner &owner);

// Whether a key written as a "key=value" pair reads back as the same key: not
// empty, without NUL, '=' or line breaks, and nothing that the readers trim (blanks
// at either end, one pair of enclosing double quotes).
bool KeyReadsBack(std::string_view key);

// The value that Samba's string parameters use of the text after '=' (its white
// space trimmed): every double quote at either end dropped, unless one would remain
// inside, when the text stays whole.
std::string_view SambaString(std::string_view text);
// Whether Samba's string parameters and the pair readers here both read, from the
// text written after '=', the value with the double quotes it holds: neither drops
// one of its own at an end, nor keeps one put around it.
bool QuotesReadBack(std::string_view written, std::string_view value);

// What the end step of a rewrite is told about the lines read.
struct LinesRead {
    long count = 0;           // lines given to onLine (all lines read but with a needle)
    bool lastNewline = true;  // the last one ended with a newline (true without lines)
};

// Given by the end step of a rewrite when the file needs no change, and then by
// RewriteLines and RewriteFile: the temporary file is removed and the file keeps its
// content and its inode. Nothing is recorded.
inline constexpr int kUnchanged = -4;

// The rewrite of RewriteLines and RewriteLinesHolding: with a needle, the lines
// without it are copied unseen.
template <class OnLine, class AtEnd>
int RewriteLinesOf(dirs::Place *walked, const char *szFile, const FileOwner &owner,
                   LineReader *reader, const std::string_view *needle, int readFault,
                   OnLine &&onLine, AtEnd &&atEnd) {
    Rewrite rw;
    int code = rw.OpenIn(walked, szFile, owner);
    if (code != 0) return code;
    LinesRead read;
    if (reader != nullptr) {
        std::string_view text;
        for (;;) {
            LineReader::Scan s = needle != nullptr     ? reader->NextHolding(*needle, &text)
                                 : reader->Next(&text) ? LineReader::Scan::kLine
                                                       : LineReader::Scan::kEnd;
            if (s == LineReader::Scan::kEnd) break;
            if (s == LineReader::Scan::kPassed) {
                if ((code = PutText(rw.Stream(), text)) != 0) return code;
                continue;
            }
            ++read.count;
            if ((code = onLine(text, rw.Stream())) != 0) return code;
        }
        if (reader->Failed()) return readFault;
        read.lastNewline = reader->LastHadNewline();
    }
    if ((code = atEnd(rw.Stream(), read)) != 0) return code;  // kUnchanged abandons too
    return rw.Commit();
}

// Rewrites szFile through a Rewrite with the owner given: onLine(line, out) gets each
// line that reader gives (newline included; no lines when reader is NULL) and the
// output stream, and writes there what stays of it; then atEnd(out, LinesRead) writes
// what goes at the end. Each gives 0 to go on or an error code that ends the rewrite;
// atEnd gives kUnchanged to leave the file as it is. 0 when the new file is in place,
// kUnchanged, or the code of the step that failed (Rewrite's for the temporary file
// and the commit).
//
// A read that stops before the end of the file is no end: readFault is the code then.
// The caller chooses it, since the writers record different codes for it (0x0B00 the
// key writers, 0x0A00 the line and section writers).
template <class OnLine, class AtEnd>
int RewriteLines(const char *szFile, const FileOwner &owner, LineReader *reader, int readFault,
                 OnLine &&onLine, AtEnd &&atEnd) {
    return RewriteLinesOf(nullptr, szFile, owner, reader, nullptr, readFault, onLine, atEnd);
}

// RewriteLines for a change that keeps every line without the needle as it stands:
// those lines are copied in large runs (LineReader::NextHolding), and only the lines
// that hold the needle go to onLine; LinesRead counts only those. walked: as
// Rewrite::OpenIn takes it.
template <class OnLine, class AtEnd>
int RewriteLinesHolding(dirs::Place *walked, const char *szFile, const FileOwner &owner,
                        LineReader *reader, std::string_view needle, int readFault, OnLine &&onLine,
                        AtEnd &&atEnd) {
    return RewriteLinesOf(walked, szFile, owner, reader, &needle, readFault, onLine, atEnd);
}

// Fsyncs a directory, so that names renamed or removed in it last through a crash;
// nothing can be undone after a failure, so none is reported.
void SyncDir(const char *szDir);
// The same for the directory that holds szPath: after a rename over szPath, until
// which a crash can bring the old file back.
void SyncParentDir(const std::string &path);

// Opens an existing file for reading and gives its owner, group and mode; a missing
// file is not made (0x0900). 0, 0x0900 (also for a directory) or 0x2700. walked,
// when given, gets the folder walked to it, for the Rewrite of the same call.
int OpenForRewrite(const char *szFile, FilePtr *fp, FileOwner *owner,
                   dirs::Place *walked = nullptr);

// RewriteFile and RewriteFileHolding: the existing file opened, then its lines.
template <class OnLine, class AtEnd>
int RewriteFileOf(const char *szFile, const std::string_view *needle, int readFault,
                  OnLine &&onLine, AtEnd &&atEnd) {
    FilePtr fp;
    FileOwner owner;
    dirs::Place walked;
    int code = OpenForRewrite(szFile, &fp, &owner, &walked);
    if (code != 0) return code;
    LineReader reader(fp.get());
    return RewriteLinesOf(&walked, szFile, owner, &reader, needle, readFault, onLine, atEnd);
}

// The way to change a stored file: RewriteLines over the lines of the existing file,
// which keeps its owner, group and mode. 0, kUnchanged, or an error code for the
// caller to record: 0x0900 or 0x2700 from OpenForRewrite, readFault, or those of
// RewriteLines.
template <class OnLine, class AtEnd>
int RewriteFile(const char *szFile, int readFault, OnLine &&onLine, AtEnd &&atEnd) {
    return RewriteFileOf(szFile, nullptr, readFault, onLine, atEnd);
}

// RewriteFile through RewriteLinesHolding: only the lines that hold the needle go to
// onLine, the others stay as they are.
template <class OnLine, class AtEnd>
int RewriteFileHolding(const char *szFile, std::string_view needle, int readFault, OnLine &&onLine,
                       AtEnd &&atEnd) {
    return RewriteFileOf(szFile, &needle, readFault, onLine, atEnd);
}

}  // namespace qlibc::file

#pragma GCC visibility pop
