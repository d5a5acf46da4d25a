#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/cxx/dirs.h"
#include "core/cxx/paths.h"
#include "core/file/file_internal.h"

namespace qlibc::file {

void SyncDir(const char *szDir) {
    const qlibc::Fd fd(open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Ok()) (void)fsync(fd.Get());
}

void SyncParentDir(const std::string &path) {
    const std::string_view parent = CutLast(path).parent;
    SyncDir(parent.empty() ? "." : std::string(parent).c_str());
}

FILE *Unlocked(FILE *fp) {
    if (fp != nullptr) (void)__fsetlocking(fp, FSETLOCKING_BYCALLER);
    return fp;
}

qlibc::Fd OpenToRead(const char *szPath) {
    // Root's own file on a way of root's: opened at once, without the walk
    // below, which a reader of a file in /tmp would otherwise pay each time.
    qlibc::Fd fd;
    const dirs::AtOnce found = dirs::OpenRootFileAtOnce(szPath, &fd);
    if (found == dirs::AtOnce::kOpened) return fd;
    // A path the look does not take apart is walked only where the way
    // passes a shared folder, as every other one.
    if (found == dirs::AtOnce::kNoSharedFolder ||
        (found == dirs::AtOnce::kNotLooked && (szPath[0] != '/' || !InSharedFolder(szPath))))
        return qlibc::Fd(open(szPath, O_RDONLY | O_CLOEXEC));
    // A file whose way passes a folder every account can write (/tmp) is read
    // only as root's own, through its checked folder: what an account left at
    // the name is neither followed nor read (EPERM, logged). A folder of
    // root's there is no plant: it opens, and its read fails, as anywhere else.
    FilePlace place;
    if (PlaceOfFile(szPath, &place) != 0) return qlibc::Fd();
    if (WhatIsAt(place) == AtName::kRootsDir)
        return qlibc::Fd(openat(place.dir.Get(), place.name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return dirs::OpenRootFileIn(place, szPath, O_RDONLY);  // the walked folder
}

FILE *OpenStream(const char *szPath, const char *szMode) {
    if (std::string_view(szMode) == "r") {
        qlibc::Fd fd = OpenToRead(szPath);
        FILE *fp = fd.Ok() ? fdopen(fd.Get(), "r") : nullptr;
        if (fp != nullptr) (void)fd.Release();  // the stream's now
        return Unlocked(fp);
    }
    if (szPath[0] != '/' || !InSharedFolder(szPath)) {
        std::string mode = std::string(szMode) + "e";
        return Unlocked(fopen(szPath, mode.c_str()));
    }
    // Its writers reach a file below /tmp through its place (OpenExisting,
    // CreateInPlace): a stream is only for reading it.
    FilePlace place;
    if (PlaceOfFile(szPath, &place) != 0) return nullptr;
    errno = EPERM;
    return nullptr;
}

FileOwner OwnerOf(const struct stat &st) {
    return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

FileOwner NewFileOwner() {
    return {getuid(), getgid(), 0644};
}

namespace {

// A file just made, written by fill through a stream, flushed, synced and
// closed: 0, 0x0900, or the code of fill or 0x0B00.
int FillNew(qlibc::Fd *made, const qlibc::FunctionRef<int(FILE *)> &fill) {
    FILE *fp = Unlocked(fdopen(made->Get(), "w"));
    if (fp == nullptr) return QLIBC_E_OPEN;
    const int fd = made->Release();  // closed with the stream
    int code = fill(fp);
    if (code == 0 && (fflush(fp) != 0 || fsync(fd) != 0)) code = QLIBC_E_WRITE;
    if (fclose(fp) != 0 && code == 0) code = QLIBC_E_WRITE;
    return code;
}

// A fixed file opened through its checked folder. In a shared one only root's
// own file is taken (never through a link; non-blocking while it is opened, so
// that a fifo cannot hold the writer): anything an account left there is no
// file, and the writer's new one takes its place. In a folder of root's alone
// the entry is root's doing, taken as its path would give it.
int OpenFixed(const FilePlace &place, const char *szMode, FilePtr *fp, struct stat *st) {
    const bool update = std::string_view(szMode).find('+') != std::string_view::npos;
    int flags = (update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (place.shared) {
        switch (WhatIsAt(place)) {
            case AtName::kRootsOwn:
                break;
            case AtName::kMissing:
            case AtName::kPlanted:
                return kMissing;
            default:  // a folder of root's, or nothing that can be looked at
                return QLIBC_E_OPEN;
        }
        flags |= O_NOFOLLOW | O_NONBLOCK;
    }
    qlibc::Fd fd(openat(place.dir.Get(), place.name.c_str(), flags));
    if (!fd.Ok()) return errno == ENOENT ? kMissing : QLIBC_E_OPEN;
    if (fstat(fd.Get(), st) != 0) return QLIBC_E_FSTAT;
    if (S_ISDIR(st->st_mode)) return QLIBC_E_OPEN;
    // Only root removes or renames root's entry in a sticky folder: the file
    // opened is the one looked at.
    if (place.shared && (!S_ISREG(st->st_mode) || st->st_uid != 0 || st->st_nlink != 1))
        return kMissing;
    if ((flags & O_NONBLOCK) != 0) (void)fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    fp->reset(Unlocked(fdopen(fd.Get(), szMode)));
    if (*fp == nullptr) return QLIBC_E_OPEN;
    (void)fd.Release();  // closed with the stream
    return 0;
}

// A missing fixed file made through its checked folder.
int CreateFixed(const FilePlace &place, const char *szPath,
                const qlibc::FunctionRef<int(FILE *)> &fill) {
    if (place.shared) {
        // Made whole beside the name and renamed over whatever an account
        // left there since.
        Rewrite rw;
        const FileOwner owner = {getuid(), getgid(), FixedFileMode()};
        int code = rw.Open(szPath, owner);
        if (code == 0) code = fill(rw.Stream());
        return code == 0 ? rw.Commit() : code;
    }
    const int dir = place.dir.Get();
    const char *name = place.name.c_str();
    qlibc::Fd made(openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!made.Ok()) return errno == EEXIST ? kRaced : QLIBC_E_OPEN;
    const int code = FillNew(&made, fill);
    if (code != 0) (void)unlinkat(dir, name, 0);
    return code;
}

}  // namespace

int OpenExisting(const char *szPath, const char *szMode, FilePtr *fp, struct stat *st,
                 dirs::Place *walked) {
    FilePlace place;
    if (int code = PlaceOfFile(szPath, &place)) return code;
    if (place.Fixed()) {
        const int code = OpenFixed(place, szMode, fp, st);
        if (code == 0 && walked != nullptr) *walked = std::move(place);
        return code;
    }
    fp->reset(OpenStream(szPath, szMode));
    if (*fp == nullptr) return errno == ENOENT ? kMissing : QLIBC_E_OPEN;
    if (fstat(fileno(fp->get()), st) != 0) return QLIBC_E_FSTAT;
    if (S_ISDIR(st->st_mode)) return QLIBC_E_OPEN;
    return 0;
}

int CreateInPlace(const char *szPath, const qlibc::FunctionRef<int(FILE *)> &fill) {
    FilePlace place;
    if (int code = PlaceOfFile(szPath, &place)) return code;
    if (place.Fixed()) return CreateFixed(place, szPath, fill);
    // O_EXCL: a file that another process made in the meantime is never truncated.
    qlibc::Fd made(open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!made.Ok()) return errno == EEXIST ? kRaced : QLIBC_E_OPEN;
    const int code = FillNew(&made, fill);
    // What this call made and could not finish goes again: the file stays missing.
    if (code != 0) (void)unlink(szPath);
    return code;
}

int OpenOrCreate(const char *szPath, const char *szMode, FilePtr *fp, struct stat *st,
                 const qlibc::FunctionRef<int(FILE *)> &fill, dirs::Place *walked) {
    // A second round only follows a file that appeared while it was being made.
    for (int round = 0; round < 2; ++round) {
        int code = OpenExisting(szPath, szMode, fp, st, walked);
        if (code != kMissing) return code;
        code = CreateInPlace(szPath, fill);
        if (code != kRaced) return code == 0 ? kCreated : code;
    }
    return QLIBC_E_OPEN;
}

int OpenForRewrite(const char *szFile, FilePtr *fp, FileOwner *owner, dirs::Place *walked) {
    struct stat st;
    int code = OpenExisting(szFile, "r", fp, &st, walked);
    if (code != 0) return code == kMissing ? QLIBC_E_OPEN : code;
    *owner = OwnerOf(st);
    return 0;
}

int RewriteAtLine(const char *szFile, const struct stat &st, LineReader *reader, long target,
                  AtLine how, const char *szLine) {
    if (!reader->Rewind()) return QLIBC_E_READ;
    long n = 0;
    return RewriteLines(
        szFile, OwnerOf(st), reader, QLIBC_E_READ,
        [&](std::string_view line, FILE *out) {
            bool at = ++n == target;
            int code = at && szLine != nullptr ? PutLine(out, szLine) : 0;
            if (code == 0 && !(at && how == AtLine::kReplace)) code = PutText(out, line);
            return code;
        },
        [&](FILE *out, const LinesRead &read) {
            if (target <= read.count || szLine == nullptr) return 0;
            // Never run on from a last line without its newline.
            int code = read.lastNewline ? 0 : PutText(out, "\n");
            return code == 0 ? PutLine(out, szLine) : code;
        });
}

int Rewrite::Open(const char *szPath, const FileOwner &owner, const char *szSuffix) {
    return OpenAt(nullptr, szPath, owner, szSuffix);
}

int Rewrite::OpenIn(dirs::Place *walked, const char *szPath, const FileOwner &owner) {
    return OpenAt(walked, szPath, owner, ".XXXXXX");
}

int Rewrite::OpenAt(dirs::Place *walked, const char *szPath, const FileOwner &owner,
                    const char *szSuffix) {
    Abandon();
    path_ = szPath;
    owner_ = owner;
    // Beside the file, so that the rename stays within one file system.
    std::string temp = path_ + szSuffix;
    if (temp.size() >= 4096) return QLIBC_E_OPEN;
    FilePlace place;
    // Whether others can write the walked folder is asked only where a rename
    // fails (PlaceFixed).
    if (walked != nullptr && walked->dir.Ok())
        static_cast<dirs::Place &>(place) = std::move(*walked);
    else if (PlaceOfFile(szPath, &place) != 0)
        return QLIBC_E_OPEN;
    qlibc::Fd fd;
    made_.reset();
    if (place.Fixed()) {
        // In the folder the walk checked: no link planted on the way leads the
        // temporary or the rename elsewhere.
        std::string name;
        struct stat made;
        fd.Reset(MakeTempAt(place.dir.Get(), (place.name + szSuffix).c_str(), &name, &made));
        if (!fd.Ok()) return QLIBC_E_OPEN;
        made_ = OwnerOf(made);
        const std::string_view parent = CutLast(path_).parent;
        temp_ = parent == "/" ? "/" + name : std::string(parent) + "/" + name;
        tempName_ = name;
        name_ = place.name;
        dir_.Reset(place.dir.Release());
    } else {
        fd.Reset(MakeTemp(temp.c_str(), &temp));
        if (!fd.Ok()) return QLIBC_E_OPEN;
        temp_ = temp;
    }
    // The lock lives as long as one descriptor of the open file does: this one.
    hold_.Reset(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
    fp_ = hold_.Ok() ? Unlocked(fdopen(fd.Get(), "w")) : nullptr;
    if (fp_ == nullptr) {
        Abandon();
        return QLIBC_E_OPEN;
    }
    (void)fd.Release();  // closed with the stream
    // Whole files are written: large blocks save most of the write calls.
    constexpr size_t kBuffer = 65536;
    if (buf_ == nullptr) buf_.reset(new (std::nothrow) char[kBuffer]);
    (void)setvbuf(fp_, buf_.get(), _IOFBF, kBuffer);
    return 0;
}

int Rewrite::PlaceFixed() {
    if (renameat(dir_.Get(), tempName_.c_str(), dir_.Get(), name_.c_str()) == 0) return 0;
    struct stat dir;
    if (errno != EISDIR || fstat(dir_.Get(), &dir) != 0 ||
        WhatIsAt(dir_.Get(), name_.c_str(), OthersCanWrite(dir)) != AtName::kPlanted)
        return QLIBC_E_RENAME;
    // A folder an account left at the name takes no rename: it is taken away
    // as root's way takes a plant, and the name is root's again.
    if (!dirs::OpenRootFile(path_, O_WRONLY | O_CREAT, {.mode = owner_.mode}).Ok())
        return QLIBC_E_RENAME;
    return renameat(dir_.Get(), tempName_.c_str(), dir_.Get(), name_.c_str()) == 0 ? 0
                                                                                   : QLIBC_E_RENAME;
}

int Rewrite::Commit() {
    if (fp_ == nullptr) return QLIBC_E_WRITE;
    int fd = fileno(fp_);
    // Owner before mode (a change of owner drops the set-id bits), and both before
    // the sync, so that the new file is durable as a whole before it is visible.
    // A temporary made with the owner, group or mode already needs no call for it.
    const bool setOwner = !made_ || made_->uid != owner_.uid || made_->gid != owner_.gid;
    const bool setMode = setOwner || made_->mode != owner_.mode;
    if (fflush(fp_) != 0 || (setOwner && fchown(fd, owner_.uid, owner_.gid) != 0) ||
        (setMode && fchmod(fd, owner_.mode) != 0) || fsync(fd) != 0)
        return QLIBC_E_WRITE;
    int closed = fclose(fp_);
    fp_ = nullptr;
    if (closed != 0) return QLIBC_E_WRITE;
    if (dir_.Ok()) {
        if (int code = PlaceFixed()) return code;
        (void)fsync(dir_.Get());
    } else {
        if (rename(temp_.c_str(), path_.c_str()) != 0) return QLIBC_E_RENAME;
        SyncParentDir(path_);
    }
    temp_.clear();
    tempName_.clear();
    dir_.Reset();
    hold_.Reset();
    return 0;
}

FileOwner OwnerOrDefault(const char *szPath, const FileOwner &fallback) {
    struct stat st;
    FilePlace place;
    if (PlaceOfFile(szPath, &place) != 0) return fallback;
    if (place.Fixed()) {
        // In a shared folder only root's own file keeps its owner and mode:
        // one an account put there first would otherwise own what root
        // writes in its place.
        const AtName at = WhatIsAt(place, &st);
        return at == AtName::kRootsOwn || (at == AtName::kOther && S_ISREG(st.st_mode))
                   ? OwnerOf(st)
                   : fallback;
    }
    return lstat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? OwnerOf(st) : fallback;
}

int ReplaceWhole(const char *szPath, std::string_view content, const FileOwner &owner) {
    Rewrite rw;
    int code = rw.Open(szPath, owner);
    if (code == 0) code = PutText(rw.Stream(), content);
    if (code == 0) code = rw.Commit();
    if (code != 0) {
        // The removal of the temporary file must not hide why the write failed.
        int cause = errno;
        rw.Abandon();
        errno = cause;
    }
    return code;
}

void Rewrite::Abandon() {
    if (fp_ != nullptr) (void)fclose(fp_);
    fp_ = nullptr;
    if (dir_.Ok())
        (void)unlinkat(dir_.Get(), tempName_.c_str(), 0);
    else if (!temp_.empty())
        (void)unlink(temp_.c_str());
    temp_.clear();
    tempName_.clear();
    dir_.Reset();
    hold_.Reset();
}

}  // namespace qlibc::file
