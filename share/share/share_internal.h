// What the share record modules share.
#pragma once

#include <cstring>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_share.h"

namespace drav::validuser {
struct Against;
}  // namespace drav::validuser

namespace drav::share {

// The model's capability keys.
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";

// The flag keys of a share section ("yes" or "no") and the bits they stand
// for, in the order the writer puts them.
struct KeyBit {
    const char *key;
    unsigned int bit;
};
inline constexpr KeyBit kStatusKeys[] = {{"fileindex", DRAV_SHARE_FILEINDEX},
                                         {"mediaindex", DRAV_SHARE_MEDIAINDEX},
                                         {"edit dravacl", DRAV_SHARE_EDIT_ACL},
                                         {"enable recycle bin", DRAV_SHARE_RECYCLE_BIN},
                                         {"recycle bin admin only", DRAV_SHARE_RECYCLE_ADMIN_ONLY},
                                         {"hide unreadable", DRAV_SHARE_HIDE_UNREADABLE}};
inline constexpr KeyBit kFtpKeys[] = {{"ftp disable list", DRAV_SHARE_FTP_NO_LIST},
                                      {"ftp disable modify", DRAV_SHARE_FTP_NO_MODIFY},
                                      {"ftp disable download", DRAV_SHARE_FTP_NO_DOWNLOAD}};

// Caseless (ASCII) equality with one of the reserved section names.
bool IsReservedSection(const char *szName);

// DRAVShareDefaultStatusGet with the defaults file's "support_usb_volume"
// answer given, so that a build asks the file once for every section.
unsigned int DefaultStatusOf(const char *szName, bool usbVolumes);

// The pairs of a share's section by key, as ShareAllocFromConf reads them:
// the caller's hash, or what a build keeps of the section it reads. A key is
// asked by its index among the keys a record is made of
// (record_key::kKnown of share/share/share_record_key.h), so that a build
// looks none up by its text.
class SectionPairs {
  public:
    // The value of the known key, NULL when the section has none.
    virtual const char *Value(size_t known) const = 0;
    virtual bool Empty() const = 0;

  protected:
    ~SectionPairs() = default;
};

// ShareAllocFromConf against caches already open and asked about
// (drav::validuser::AgainstOf) and the defaults file's answer, so that a
// build of every section opens and asks them once; a NULL cache fails with
// 0x0900.
DRAVSHARE *AllocFromSection(const char *szName, const SectionPairs &section,
                            const validuser::Against &against, bool usbVolumes);

// Lists in smb.conf. Samba splits a list value at blanks, tabs, commas and
// semicolons outside double quotes and drops the quotes; this system joins
// entries with commas and puts an entry that holds another separator in
// quotes, so that Samba reads every entry whole.
//
// Whether a share-section key holds such a list: its value keeps its quotes
// for the entries.
constexpr bool IsListKey(std::string_view key) {
    return key == "invalid users" || key == "forbidden" || key == "write list" ||
           key == "read list";
}
// The entries of a list value as Samba reads them: split at the separators
// outside double quotes, the quotes dropped, empty entries left out.
std::vector<std::string> ConfListEntries(std::string_view value);
// The value that holds the entries of a comma list whole: 0, or -1 with
// 0x0D00 (logged) for an entry holding a double quote, which no list value
// can hold.
int ConfListValue(std::string_view list, std::string *pValue);

// Everyone's access as the lists decide it: the first of the no-access, write
// and read lists (comma lists, NULL for none) with the entry "@users" gives
// 4, 2 or 1; 0 when none has it (then "guest ok" and "writeable" decide).
int FTypeOfLists(const char *szNoAccess, const char *szWrite, const char *szRead);

// Whether a string of the record holds a control byte, which a caller never
// sets; with lineFeedOnly, a line feed, the one byte that would start a line
// (a key or a section) of its own in smb.conf. A record read from smb.conf
// holds what one line of it held: TAB, ESC, VT or CR, which Samba keeps
// inside the value.
bool HasControlField(const DRAVSHARE &share, bool lineFeedOnly);
// White space as Samba's parser knows it.
constexpr bool IsSambaSpace(char c) {
    // '\t', '\n', '\v', '\f' and '\r' are the five bytes from 9 on.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}
// Samba reads a section name and a parameter line with every run of white
// space as its first byte, and a value without its leading and trailing
// blanks: the text as Samba reads it.
std::string SambaSqueezed(std::string_view text);
// SambaSqueezed into out, which has room for the whole text: the length written.
size_t SambaSqueeze(std::string_view text, char *out);
// Whether SambaSqueezed changes the text: it holds a run of white space.
bool HasSambaRun(std::string_view text);
// The value that Samba's string parameters (comment, path) use of the text
// after '=' (a piece of it).
using qlibc::file::SambaString;
// The text the writer puts after '=' so that Samba and the cache read the
// value: in double quotes when asked (the comment) or when the value ends in
// a backslash, which would join the next line to it; bare when it holds a
// double quote and reads back bare, since quotes around it would stay.
std::string ConfValueText(std::string_view value, bool quoted);
// Whether the writer can put a stored record into smb.conf at all: no line
// feed, list entries without a double quote, an access type that has a pair
// of values. 0, or -1 (logged) with 0x0D00, or the code of
// ShareFTypeSetToConf. Records read from smb.conf and records the cache held
// already are stored so.
int WriterCarries(const DRAVSHARE *pShare);
// WriterCarries of a record that AllocAsRead made, which holds no line feed
// (AllocAsRead refused it): the other checks only.
int WriterCarriesAsRead(const DRAVSHARE *pShare);
// Whether a record that a caller sets can be put into smb.conf so that Samba
// and this cache read back what is stored: WriterCarries, and no control
// byte, a name and a path that Samba reads unchanged, a path that does not
// end in a backslash, a comment holding a double quote that reads back bare.
// 0, or -1 (logged) with 0x0D00, or the code of ShareFTypeSetToConf.
int ConfCarries(const DRAVSHARE *pShare);

// DRAVShareAlloc for a record read from smb.conf: its strings may hold the
// control bytes of one line (HasControlField); a line feed is refused
// (0x0D00).
DRAVSHARE *AllocAsRead(const DRAVSHARE *pTemplate);

// A path on an external disk: below "/volumeUSB..." or "/volumeSATA...".
inline bool OnExternalDisk(const char *szPath) {
    return std::string_view(szPath).starts_with("/volumeUSB") ||
           std::string_view(szPath).starts_with("/volumeSATA");
}

// What PlaceOrRefuse, OpenShareDir and RenamePath found.
enum class DirOpen {
    kDone,  // the place found, the directory open (made when missing and asked), or the rename done
    kNone,  // no directory there (missing, or a file in the way) and none asked for
    kRefused,  // a link or a dot part on the path: logged, DRAV_E_SHARE_PATH recorded
    kFailed,   // not entered or not made: errno kept, nothing recorded
};
// A share directory's place (qlibc::dirs::Place: its parent open and its last
// name, for *at calls on the directory itself), reached from "/" without
// following a link. Shares are made, changed and moved only through places,
// so that a link planted inside a share never aims root elsewhere. kDone, the
// entry's kind into *pKind when given (never a link); kRefused when a link on
// the way or at the path itself, a "." or ".." part or a relative path
// refuses it; kFailed when the parent cannot be entered (a missing one: errno
// kept, nothing recorded).
DirOpen PlaceOrRefuse(const char *szPath, qlibc::dirs::Place *pOut,
                      qlibc::dirs::Kind *pKind = nullptr,
                      std::source_location where = std::source_location::current());
// A path refused for a link or a "." or ".." part: the log line and
// DRAV_E_SHARE_PATH at the caller's place; errno kept.
void RefusePath(const char *szPath, std::source_location where = std::source_location::current());
// The directory at a share path opened through its place, never through a
// link; with make, a missing one is made (a file in the way unlinked first
// when make asks for it).
DirOpen OpenShareDir(const char *szPath, const qlibc::dirs::Make *make, qlibc::Fd *pDir,
                     std::source_location where = std::source_location::current());
// rename(2) of one share path onto another through their places: kDone
// when done, kRefused for a link or dot part on either path, else kFailed.
DirOpen RenamePath(const char *szFrom, const char *szTo,
                   std::source_location where = std::source_location::current());

}  // namespace drav::share
