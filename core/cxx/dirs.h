// Directories entered without ever following a symbolic link: from "/" in one
// openat2 with RESOLVE_NO_SYMLINKS where the whole path is there, else one
// component at a time through O_NOFOLLOW|O_DIRECTORY descriptors, the missing
// ones made on the way when asked. Whoever can plant a link on a path that
// root later makes, changes or removes directories on would otherwise aim
// root's mkdir, chmod, rename or rm anywhere; with these, a link on the way
// fails the walk instead, and the later calls go through the descriptors (*at
// calls), so that a link swapped in after the walk changes nothing either.
//
// One way to fail, for every call here: an open hands out what it opened as
// its owner (a Fd; a DirPtr for a listing's stream), empty when it failed;
// any other call returns false when it failed; errno says why in both. None
// records a library error (the caller records and logs under its own codes;
// the C API's QLIBCFileEnumDir, in the module too, records as its family
// does), and only the fixed paths of root's log, where they refuse a way.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/function_ref.h"
#include "core/cxx/owners.h"

#pragma GCC visibility push(default)

namespace qlibc::dirs {

// How a walk makes the directories it misses.
struct Make {
    mode_t mode;                         // exactly this mode, whatever the umask (but see umasked)
    uid_t uid = static_cast<uid_t>(-1);  // owner of a directory made (-1: the process's)
    gid_t gid = static_cast<gid_t>(-1);
    bool replaceFile = false;  // a non-directory in the way is unlinked first (a link never is)
    bool umasked = false;      // the process's umask applies, as mkdir(2) alone gives it
    // For OpenRootDir: whatever an account left at the last directory's name
    // (a link, a file, a fifo, a folder of its own) is taken back for a
    // fresh directory (as OpenRootDir says), where readers need the name.
    bool replacePlanted = false;
};

// What an entry of a directory is, the entry itself: a link is not followed.
enum class Kind { kMissing, kDir, kLink, kOther, kFailed };
Kind KindAt(int dirFd, const char *szName);

// Opens the entry of the directory dirFd as a directory, never through a link;
// with make, a missing entry is made first (mode and owner set through the
// new descriptor; *pMade, when given, tells whether it was made here). The
// descriptor, or none with errno: ELOOP for a symbolic link, ENOTDIR for
// another non-directory, ENOENT when missing, EINVAL for an empty, "." or ".."
// name or one holding '/'.
Fd OpenEntry(int dirFd, const char *szName, const Make *make = nullptr, bool *pMade = nullptr);

// Opens the directory at a relative path below the directory dirFd (AT_FDCWD:
// the working directory; an empty path: that directory itself), each
// component as by OpenEntry. Doubled and trailing '/' are skipped. None with
// errno as OpenEntry gives it (EINVAL also for an absolute path).
Fd OpenBelow(int dirFd, std::string_view path, const Make *make = nullptr);

// Opens the directory at an absolute path from "/", each component as by
// OpenEntry, so that no link anywhere on the path is followed. Doubled and
// trailing '/' are skipped. None with errno as OpenEntry gives it (EINVAL
// also for a relative path).
Fd OpenPath(std::string_view path, const Make *make = nullptr);

// A directory, open, and the name of an entry in it: where a path leads, for
// *at calls on the entry itself. The one record of PlaceOf, OpenParent and
// OpenRootParent.
struct Place {
    Fd dir;
    std::string name;
};

// The place of an absolute path: its parent opened as by OpenPath (its
// missing parts made with make) and its last component. False with errno as
// OpenPath gives it; EINVAL for a relative path, "/" or a path ending in "."
// or "..".
bool OpenParent(std::string_view path, Place *pPlace, const Make *make = nullptr);

// The place of a path: its parent opened as by OpenPath (an absolute path) or
// as by OpenBelow from the working directory (a relative one), its missing
// parts made with make, and its last component. False with errno as those
// give it; EINVAL for an empty path, "/" or one ending in "." or "..".
bool PlaceOf(std::string_view path, Place *pPlace, const Make *make = nullptr);

// Opens the entry at an absolute path with flags (O_NOFOLLOW and O_CLOEXEC
// added), its parent as by OpenParent: a link on the path or at the entry
// is never followed. The descriptor, or none with errno (ELOOP for a link at
// the entry).
Fd OpenFile(std::string_view path, int flags);

// Fixed paths of root's (/tmp/lock, /tmp/update.progress, ...): a name the
// code spells out is trusted only when no account but root can change what it
// leads to. Every directory from "/" down is entered without following a
// link and must be root's and writable by no one else, except that a sticky
// directory (like /tmp) may be on the way, since only root can then rename or
// remove the entry of root's below it; and none may lie on a file system that
// an account can mount (FUSE), whose owners and modes are the account's to
// show. Anything else on the way is refused with EPERM and a log line naming
// the path and what was found there.
//
// Where a name is taken back from what an account planted there, root's
// entry is made under a fresh name beside it (".NAME.planted." and nine drawn
// characters, made new) and put at the name in one step (a rename, or an
// exchange with whatever is there), so that no account, planting again as
// fast as it can, makes the call fail. What the exchange took out of the
// name is then at that fresh name: a non-directory (a link, a fifo, a file,
// a running program's file) is unlinked there, which takes no data that its
// planter could not have removed; a directory (an account's folder, one of
// root's that others could write) is left there whole, with whatever it
// holds, to its owners, and the warning logged names the place. Nothing else
// is removed; a file system mounted at the name is never moved (refused).
// Root's take-backs in a folder others can write come one at a time, under
// the lock of root's own folder there (".made-by-root", 0700, made and
// taken back alike), each looking at the name again first: two of root's
// callers at once end with the same entry.

// Opens (with make: makes) the directory at an absolute fixed path for root's
// use. A missing last directory is made (mode exactly make->mode); an entry
// there that is not a directory only root changes (a link, a file, a fifo, a
// folder an account made, one of root's that others can write) is taken back
// as above when make->replacePlanted is set; otherwise refused. The
// descriptor, or none with errno: EPERM for an unsafe way, ENOENT for a
// missing directory not made, EINVAL for a path that is not absolute or has a
// ".." or "." part.
Fd OpenRootDir(std::string_view path, const Make *make = nullptr);

// The place of a fixed path: its parent opened as by OpenRootDir (made only
// with make) and its last component. False with errno as OpenRootDir gives
// it; EINVAL for "/" or a last part that is not a component.
bool OpenRootParent(std::string_view path, Place *pPlace, const Make *make = nullptr);

// How OpenRootFile makes a fixed file.
struct RootFile {
    mode_t mode = 0600;  // of a file made, exactly, whatever the umask
    // With O_CREAT: whatever an account planted at the name is taken back
    // for a fresh file (as above); else refused with EPERM.
    bool replacePlanted = true;
    // In a parent that others can write: a file of root's is root's own only
    // where root made it for this name, not merely one of root's (which an
    // account may move there from a folder of its own). A file made gets a
    // second name, the same name in root's folder ".made-by-root" beside it
    // (0700, made and taken back as OpenRootDir does), and a file found
    // counts only as the file of that second name (so with two links); for a
    // marker whose presence is what its readers ask.
    bool recorded = false;
};

// Opens a fixed file for root: the parent as by OpenRootParent, the entry
// never through a link (O_NOFOLLOW|O_CLOEXEC; O_NONBLOCK while it is opened,
// so that a fifo or a lease cannot hold root). In a parent that others can
// write (a sticky one), the file is either made fresh (owner root) or found
// to be a regular file of root's with exactly one link (how.recorded: the
// file of its record), on no file system an account can mount; anything else
// there (a link, a fifo, a directory, a hard link, another owner's file, a
// running program that makes the open fail) is planted: with O_CREAT and
// how.replacePlanted the name is taken back as above, else refused with
// EPERM. In a parent of root's alone an existing entry must still be a
// regular file. O_TRUNC is applied only after every check passed; O_EXCL
// fails with EEXIST on any entry. The descriptor, or none with errno.
Fd OpenRootFile(std::string_view path, int flags, const RootFile &how = {});
// OpenRootFile in the parent that OpenRootParent gave for the path (a caller
// that walked it already): the same checks, without a second walk.
Fd OpenRootFileIn(const Place &parent, std::string_view path, int flags, const RootFile &how = {});

// A folder every account can write and only an entry's owner (or root) can
// rename or remove from: /tmp, /var/tmp, /dev/shm.
bool IsSharedFolder(const struct stat &st);

// What a reader's look along a fixed path found.
enum class AtOnce {
    kOpened,          // root's own file, opened
    kNoSharedFolder,  // no shared folder on the way (up to a part that is a
                      // link, missing or no folder): the path is the caller's
    kWalk,            // a shared folder on the way, and anything else found:
                      // the caller takes OpenRootFile's walk
    kNotLooked,       // a path the look does not take apart (not absolute,
                      // a "." or ".." part): the caller's own rule decides
};
// A reader's quick way to OpenRootFile(path, O_RDONLY): the folders of the
// way looked at by their paths, from "/"; where one of them is a shared
// folder, every one is a folder that only root changes, on no file system an
// account mounted, and the entry is root's own regular file as OpenRootFile
// judges it, the file is opened at once by its whole path, following no link
// (into *pFd). No log line: the walk refuses and says why.
AtOnce OpenRootFileAtOnce(std::string_view path, Fd *pFd);

// Removes the file at a fixed path, its parent opened as by OpenRootParent,
// the entry itself and never what a link there leads to. In a parent that
// others can write only the caller's own file goes (a regular file of its
// effective user with one link: root's own, for root), which no other account
// can rename or remove there; whatever else stands at the name is another's
// and stays. In a parent of root's alone the entry goes, unless it is a
// directory. True when no such file is at the name any more (removed, or none
// there); false with errno (as OpenRootParent gives it; EISDIR for a
// directory in a parent of root's alone).
bool RemoveRootFile(std::string_view path);

// Frees a fixed name for a maker that takes only a path and makes its file
// new there (O_CREAT|O_EXCL: the record-database engine): whatever an account
// left at the name is taken back as OpenRootFile takes a name back (a folder
// left whole beside it), and root's own file there is then removed. True when
// the name was free; an account may plant there again at once, which the
// maker's O_EXCL meets (EEXIST) and never follows. False with errno as
// OpenRootFile gives it.
bool FreeRootName(std::string_view path);

// Which directory a descriptor holds and on which mount it lies, so that a
// walk that gave up a descriptor knows the one it gets back, and stays on the
// file system it started on: a mount below (another disk, a bind mount of a
// folder of the same disk) has another mount id, where the kernel gives one,
// and else another device.
struct DirId {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mount = 0;
    bool hasMount = false;
};
// The DirId of the open fd; false with errno.
bool IdOf(int fd, DirId *pId);
inline bool SameDir(const DirId &a, const DirId &b) {
    return a.dev == b.dev && a.ino == b.ino;
}
inline bool SameMount(const DirId &a, const DirId &b) {
    return a.dev == b.dev && (!a.hasMount || !b.hasMount || a.mount == b.mount);
}

// Opens ".." of the directory open as fd, when it is still the directory
// expected (the walk came down from it): none with ESTALE when the directory
// was moved to another place meanwhile, else with open's errno.
Fd OpenUp(int fd, const DirId &expected);

// The first failure of work that goes on past it: its errno is the one the
// caller gets.
struct FirstError {
    int err = 0;
    void Note(int e) {
        if (err == 0) err = e;
    }
};

// The directories a walk stands in below its top, the deepest last. It holds
// one descriptor, the deepest directory's, and each level's name and DirId, so
// that it climbs back through ".." checked against what it recorded (OpenUp)
// and, where that fails, goes down again from the top by the names, each
// directory checked to be the one met before: a trail of any depth holds few
// descriptors, and a directory moved meanwhile never leads it elsewhere.
class Trail {
  public:
    // top: the directory the trail starts in, which the caller keeps open.
    // follow: levels entered through links too (only for a walk that reads).
    explicit Trail(int top, bool follow = false) : top_(top), follow_(follow) {}
    Trail(const Trail &) = delete;
    Trail &operator=(const Trail &) = delete;

    // The deepest directory (the top while no level is entered).
    int Cur() const { return cur_.Ok() ? cur_.Get() : top_; }
    size_t Depth() const { return levels_.size(); }
    // The DirId of the level at depth (1 for the first level below the top).
    const DirId &IdAt(size_t depth) const { return levels_[depth - 1].id; }
    const std::string &NameAt(size_t depth) const { return levels_[depth - 1].name; }

    // Opens the entry of the deepest directory as a directory: as OpenEntry,
    // or with follow through a link too. The descriptor, or none with errno.
    Fd Open(const char *szName) const;
    // The directory open as *pFd, the entry szName of the deepest one with the
    // DirId id, becomes the deepest (the trail takes the descriptor).
    void Push(Fd *pFd, const char *szName, const DirId &id);
    // Open, IdOf and Push: false with errno.
    bool Down(const char *szName);
    // The deepest level given up (its descriptor into *pLeft when given) and
    // its parent made the deepest: true. False with errno (ESTALE) when it
    // was no longer below the parent as recorded; the levels from the first
    // one that is not where it was are given up with it (Depth() says where
    // the trail stands then).
    bool Up(Fd *pLeft = nullptr);

  private:
    struct Level {
        std::string name;
        DirId id;
    };
    void Reenter();

    int top_;
    bool follow_;
    std::vector<Level> levels_;
    Fd cur_;
};

// An entry a walk meets: the directory it is in (open) and its name, its kind
// as the listing gives it (DT_UNKNOWN where the file system gives none, and for
// the walk's top), and its depth (0 for the top, 1 for the entries in it).
struct Met {
    int dir;
    const char *name;
    unsigned char type;
    size_t depth;
};

// What a walk does with what it meets; a hook notes a failure in *pFirst,
// and the walk goes on past it. Every hook but entry may be left out (a designated
// initializer names only those the job uses): what an unset one does is
// said at it.
struct WalkJob {
    // Each entry of a directory listed (never "." or ".."), and the walk's top:
    // true when the walk is to enter it as a directory.
    FunctionRef<bool(const Met &m, FirstError *pFirst)> entry;
    // An entry to enter that did not open as a directory, with open's errno
    // (ELOOP for a link): noted as a failure where there is no hook.
    FunctionRef<void(const Met &m, int err, FirstError *pFirst)> unopened = {};
    // A directory entered, open as fd, before its listing: false, and its
    // entries are not read (left follows at once).
    FunctionRef<bool(const Met &m, int fd, FirstError *pFirst)> entered = {};
    // Each directory entered, once its entries are done: met.dir is the
    // directory above it and fd its own, both still open; both -1 (and the
    // name empty for the levels above it) when it was moved away meanwhile and
    // the walk, its errno noted, went on higher up.
    FunctionRef<void(const Met &m, int fd, FirstError *pFirst)> left = {};
    // A directory to enter that lies on another mount than the top, not
    // entered: noted as a failure (EXDEV) where there is no hook.
    FunctionRef<void(const Met &m, FirstError *pFirst)> elsewhere = {};
    // The directory entered, open as fd (at depth: 0 for the top, or the
    // directory WalkIn was given), whose listing failed with err (its stream
    // did not open, or readdir's end came with an errno): the entries read
    // before were handed out, the rest never are. Noted as a failure where
    // there is no hook.
    FunctionRef<void(int fd, size_t depth, int err, FirstError *pFirst)> unlisted = {};
};

// How a walk goes.
struct WalkPlan {
    // Through links to directories too, a directory met again on the way down
    // not entered again (only for a walk that reads, as the directory-size sum).
    bool follow = false;
    // Directories at this depth are not entered (1: only the top's entries).
    size_t maxDepth = static_cast<size_t>(-1);
};

// Walks the entry szName of the directory dirFd and, where the job enters it,
// everything below, through a Trail: a directory is listed whole through a
// descriptor of its own before anything below it is entered, so that the walk
// holds a few descriptors at any depth and no stack per level. The mount rule
// of every tree job: a directory on another mount than the top (another disk,
// a folder bound there) is never entered, noted with EXDEV, so that a removal
// leaves it whole and a copy fails; a walk that follows links (a reading)
// goes where they lead. A listing that fails (readdir's end with an errno) is
// a failure, never the directory's end. False with the first failure noted.
bool Walk(int dirFd, const char *szName, const WalkJob &job, const WalkPlan &plan = {});

// Walks the entries of the directory open as fd (depth 1) as Walk does below
// its top; fd stays where it was.
bool WalkIn(int fd, const WalkJob &job, const WalkPlan &plan = {});

// The one listing: hands each entry of the directory open as fd (never "."
// or "..", at depth 1, its dir fd itself) to each, from the directory's
// start and entering none, until each returns true (what it looked for is
// found: the rest is not read). A listing that fails (the stream does not
// open, or readdir's end comes with an errno) is never the directory's end:
// false with that errno, the entries read before it handed out. False too
// when each noted a failure in *pFirst, with the first errno noted; fd stays
// open.
bool EachEntryIn(int fd, FunctionRef<bool(const Met &m, FirstError *pFirst)> each);

// EachEntryIn of a fixed folder of root's, opened as by OpenRootDir (made
// never): false with errno as OpenRootDir gives it (ENOENT for a missing
// folder, EPERM for a way others can change) or as EachEntryIn does.
bool EachEntryInRootDir(std::string_view path,
                        FunctionRef<bool(const Met &m, FirstError *pFirst)> each);

// Removes the entry of the directory dirFd and, when it is a directory,
// everything below it, as "rm -Rf --one-file-system" does, but never through
// a link: it drives Walk, each directory emptied with unlinkat, and a link,
// wherever it is met (also one swapped in during the walk), removed as the
// entry it is. A directory moved meanwhile ends its branch with ESTALE, and
// the walk never goes on in the directory it was moved into, nor in one that
// has left the tree: each entry goes only from a directory that still lies
// below the top where the walk found it, so a folder that someone moves out
// of the tree during the removal (or one above it) stays whole where it
// went. A directory on another mount is left whole with EXDEV. A missing
// entry is no failure. False with the errno of the first entry that stayed
// (EINVAL for a name OpenEntry refuses); the walk goes on past it and removes
// what it can.
bool RemoveTree(int dirFd, const char *szName);

// What a removal that judges each entry does with it.
enum class Verdict {
    kRemove,   // removed (a directory entered, emptied and removed)
    kKeep,     // left where it is, and the directories above it with it
    kWithDir,  // removed whole, unjudged, once every other entry of its
               // directory went, just before the directory (side data)
};

// RemoveTree of only what judge lets go: each entry met, the top too (depth
// 0), judged by its own status (lstat, never followed), a directory again by
// the status of the descriptor it is entered through, so that what is
// emptied is what was judged; a directory goes only once nothing in it
// stays, and only the one emptied (by inode). False with ENOTEMPTY for what
// was kept (the first errno when something also failed); the rest goes.
bool RemoveTree(int dirFd, const char *szName,
                FunctionRef<Verdict(const Met &m, const struct stat &st)> judge);

// A stream listing the directory open as *pFd, which it takes (*pFd is left
// empty) and closes with itself; null with errno, *pFd kept, when none opens.
DirPtr Listing(Fd *pFd);

// A stream listing the directory open as fd through a duplicate of its own
// (close-on-exec): fd stays open and where it was; null with errno.
DirPtr ListingOf(int fd);

// How CopyFileAt gives the copy its mode, owner and times.
struct CopyKeep {
    // As "cp -a": the source's mode, owner, group and times. Else as "cp -f":
    // a regular file at the destination keeps its mode, owner and group, and a
    // new one gets the source's permission bits less the umask (never a
    // set-id bit) and the process's owner; its times are the copy's.
    bool all = false;
    // Exactly this mode in place of either (-1: as above).
    mode_t mode = static_cast<mode_t>(-1);
    // With all: the ACLs and the user attributes too, as "cp -a" keeps them
    // (security.* and trusted.* are not copied).
    bool attributes = false;
};

// Copies the regular file srcName of the directory srcDir to dstName of the
// directory dstDir, both directories open as the walk opened them, so that no
// link anywhere is followed: the source opened O_NOFOLLOW and taken only as a
// regular file, its data copied with its holes kept (CopyFd), into a file of
// dstDir that has no name until its data, mode, owner and times are set
// through its descriptor (O_TMPFILE, linked in), or, where the file system
// has none, a temporary ".copy.XXXXXX" of MakeTempAt, mode 0600, renamed over
// dstName; whatever was at dstName (a link too) is replaced as the entry it
// is, never written through, and the temporaries a killed copy left in dstDir
// are removed by the next copy into it. On failure nothing is left of the
// copy and dstName is as it was; false with errno (ELOOP for a link as the
// source, EISDIR for a directory at either name, EINVAL for another
// non-regular source or a name OpenEntry refuses).
bool CopyFileAt(int srcDir, const char *srcName, int dstDir, const char *dstName,
                const CopyKeep &keep = {});

// "cp -f" (or "cp -a" with keep.all) of one file to another by their paths,
// absolute or from the working directory: both places taken as by PlaceOf
// (no link on either way followed), then CopyFileAt. False with errno as
// those give it.
bool CopyFilePath(std::string_view srcPath, std::string_view dstPath, const CopyKeep &keep = {});

// "mkdir -p" of a path, absolute or from the working directory: each missing
// directory made with mode 0777 less the umask, none entered through a link.
// True once the whole path is a directory; false with errno as OpenPath and
// OpenBelow give it.
bool MakeDirs(std::string_view path);

// Copies the entry srcName of srcDir, and for a directory everything below
// it, to the new entry dstName of dstDir, as "cp -a" does: it drives Walk over
// the source and a Trail of its own through the copy, each file copied as by
// CopyFileAt with keep.all and keep.attributes (its holes kept), files linked
// to each other inside the tree linked as well, links as links, other kinds
// (FIFOs, sockets, devices) made anew, and every entry given the source's
// owner, mode and times, a directory also its ACLs and user attributes once
// its entries are in. No link is followed. A folder on another mount inside
// the source is not copied and fails the copy (EXDEV), as does a listing that
// fails: a caller that removes the source once the copy is done never loses
// what the copy left out. Nothing may be at dstName (EEXIST). The copy goes on
// past an entry that fails; false with the first errno then (what was copied
// stays, for the caller to remove).
bool CopyTreeAt(int srcDir, const char *srcName, int dstDir, const char *dstName);

}  // namespace qlibc::dirs

#pragma GCC visibility pop
