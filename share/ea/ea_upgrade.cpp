#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav/share_owners.h"
#include "share/ea/ea_internal.h"
#include "share/ea/eas_internal.h"

namespace {

using drav::ea::kPathMax;

constexpr const char kOldResource[] = "DRAV:Resource";
constexpr uint32_t kAfpInfoId = 14;
constexpr uint16_t kFinderInvisible = 0x4000;
constexpr uint16_t kAfpInvisible = 0x1;
constexpr uint16_t kAfpWriteInhibit = 0x20;
constexpr size_t kHeader = 26;
constexpr size_t kDescriptor = 12;

// An old directory form DIR/@eaDir/NAME entered through descriptors that
// follow no link: a link as "@eaDir" or as the form counts as no form.
class OldDir {
  public:
    explicit OldDir(const char *szForm) : form_(szForm) {
        qlibc::dirs::Place eaDirPlace;
        eaFd_.Reset(drav::ea::OpenEADirOf(form_, &eaDirPlace));
        if (!eaFd_.Ok()) return;
        name_ = drav::ea::LastPart(form_);
        formFd_ = qlibc::dirs::OpenEntry(eaFd_.Get(), name_.c_str());
    }
    OldDir(const OldDir &) = delete;
    OldDir &operator=(const OldDir &) = delete;

    // The "@eaDir" that holds the form, the new streams' directory.
    int EAFd() const { return eaFd_.Get(); }
    // The form, open, or -1 when there is none.
    int Fd() const { return formFd_.Ok() ? formFd_.Get() : -1; }
    // Each entry of the form from its start, its listing read whole: false
    // (0x0A00) when it failed, also part way.
    bool Each(const qlibc::FunctionRef<void(const char *)> &visit) const {
        const auto entry = [&visit](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
            visit(m.name);
            return false;
        };
        // The listing reads through a descriptor that shares the form's offset.
        if (lseek(Fd(), 0, SEEK_SET) != 0 || !qlibc::dirs::EachEntryIn(Fd(), entry))
            return QLIBC_FAIL_AS(QLIBC_E_READ, false);
        return true;
    }
    // Whether the form holds a regular file of that name.
    bool HasFile(const char *szName) const {
        struct stat st;
        return Fd() >= 0 && fstatat(Fd(), szName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode);
    }
    // Removes the form when it is empty (a link in its place is unlinked): 0,
    // or -1 with 0x3900.
    int RemoveIfEmpty() {
        formFd_.Reset();
        if (!eaFd_.Ok()) return 0;
        struct stat st;
        if (fstatat(eaFd_.Get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
        int flags = S_ISLNK(st.st_mode) ? 0 : AT_REMOVEDIR;
        if (unlinkat(eaFd_.Get(), name_.c_str(), flags) == 0 || errno == ENOTEMPTY ||
            errno == EEXIST || errno == ENOENT)
            return 0;
        return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    }

  private:
    std::string form_;
    std::string name_;
    qlibc::Fd eaFd_;
    qlibc::Fd formFd_;  // closed before the "@eaDir" that holds it
};

// An entry of an old directory form that holds an attribute. A directory's
// current directory form lies at the same path and keeps its cover image
// ".cover" there: that file is not an old attribute and must stay.
bool IsAttrEntry(const char *szName) {
    return strcmp(szName, ".") != 0 && strcmp(szName, "..") != 0 && strcmp(szName, ".cover") != 0 &&
           !std::string_view(szName).starts_with("DRAV") && strchr(szName, ':') == nullptr;
}

// Whether a stream of the file form exists (its "@eaDir" not a link).
bool CurrentExists(const char *szStream) {
    struct stat st;
    std::string eaDir = drav::ea::EADirOf(szStream);
    return lstat(eaDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && lstat(szStream, &st) == 0;
}

// Every attribute file of the old form written into the stream open as h;
// each one written is removed. False when the form's listing failed.
bool ConvertEntries(const char *szPath, const OldDir &old, DRAV_EA_STREAM *h) {
    std::vector<char> buf;
    return old.Each([&](const char *szName) {
        if (!IsAttrEntry(szName)) return;
        char entry[kPathMax];
        if (DRAVEAPathGet(DRAV_EA_PATH_DIR, szPath, szName, entry, sizeof(entry)) != 0) {
            QLIBC_LOG(LOG_ERR, "cannot EAPath[%s][%s] DravErr=" QLIBC_ERR_STATE_FMT, szPath, szName,
                      QLIBC_ERR_STATE_ARGS);
            return;
        }
        struct stat st;
        if (fstatat(old.Fd(), szName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            QLIBC_ERR(QLIBC_E_CHILD);
            return;
        }
        qlibc::Fd fd(openat(old.Fd(), szName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Ok()) {
            QLIBC_ERR(QLIBC_E_OPEN);
            return;
        }
        if (st.st_size > INT32_MAX) {
            QLIBC_ERR(QLIBC_E_BUFFER);
            return;
        }
        size_t size = static_cast<size_t>(st.st_size);
        try {
            if (size > buf.size()) buf.resize(size);
        } catch (const std::bad_alloc &) {
            QLIBC_ERR(QLIBC_E_BUFFER);
            return;
        }
        if (!qlibc::ReadExactly(fd.Get(), buf.data(), size)) {
            QLIBC_ERR(QLIBC_E_READ);
            return;
        }
        if (DRAVEASWrite(h, szName, buf.data(), static_cast<uint32_t>(size), 0, DRAV_EAS_REPLACE) <
            0) {
            QLIBC_LOG(LOG_ERR, "DRAVEASWrite error, DravErr=" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            return;
        }
        (void)unlinkat(old.Fd(), szName, 0);
    });
}

// The attribute stream from the old attribute files or the AppleDouble file,
// whichever was accessed last.
int UpgradeAttributes(const char *szPath) {
    char target[kPathMax], form[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, DRAV_EA_STREAM_NAME, target, sizeof(target)) !=
            0 ||
        DRAVEADirPathGet(DRAV_EA_PATH_DIR, szPath, form, sizeof(form)) != 0)
        return -1;
    if (CurrentExists(target)) return 1;
    OldDir old(form);
    time_t attrTime = 0;
    if (old.Fd() >= 0 && !old.Each([&](const char *szName) {
            struct stat st;
            if (IsAttrEntry(szName) && fstatat(old.Fd(), szName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && st.st_atime > attrTime)
                attrTime = st.st_atime;
        }))
        return -1;
    int result = 0;
    char ad[kPathMax];
    if (DRAVEAADPathGet(szPath, ad, sizeof(ad)) != 0) {
        if (QLIBCErrGet() != DRAV_E_EA_NAMELEN) return -1;
    } else {
        // Its access time before the check reads it.
        struct stat st;
        bool file = lstat(ad, &st) == 0 && S_ISREG(st.st_mode);
        time_t adTime = file && DRAVEACheckADFile(ad) == 0 ? st.st_atime : 0;
        if (adTime == 0 && attrTime == 0) {
            result = 2;
        } else if (adTime >= attrTime) {
            // The AppleDouble file has the stream's layout already.
            // Renamed between the walked directories: a link swapped in on
            // either side leads nowhere.
            char eaDir[kPathMax];
            qlibc::Fd eaFd;
            qlibc::dirs::Place adPlace;
            if (DRAVEADirPathGet(DRAV_EA_PATH_FILE, szPath, eaDir, sizeof(eaDir)) != 0 ||
                drav::ea::MakeEADir(false, eaDir, &eaFd) != 0)
                return -1;
            const std::string name(drav::ea::LastPart(target));
            if (!qlibc::dirs::PlaceOf(ad, &adPlace) ||
                renameat(adPlace.dir.Get(), adPlace.name.c_str(), eaFd.Get(), name.c_str()) != 0)
                return QLIBC_FAIL(QLIBC_E_RENAME);
        } else {
            // A stream of its own only: nothing planted there is written through.
            qlibc::Fd fd(drav::ea::OpenSideFile(target, O_RDWR | O_CREAT, 0777));
            if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
            drav::EAStreamPtr h(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
            if (h == nullptr) return -1;
            if (!ConvertEntries(szPath, old, h.get())) return -1;
        }
    }
    if (old.RemoveIfEmpty() != 0) return -1;
    return result;
}

// The Macintosh flags of the resource stream open as fd, given to the file.
void CarryMacFlags(const char *szPath, int fd) {
    unsigned char head[kHeader];
    if (!qlibc::ReadExactly(fd, head, sizeof(head))) {
        QLIBC_ERR(QLIBC_E_READ);
        return;
    }
    if (drav::eas::Get32(head + 4) != drav::eas::kVersion) {
        QLIBC_ERR(QLIBC_E_BADTEXT);
        return;
    }
    std::vector<unsigned char> d(drav::eas::Get16(head + 24) * kDescriptor);
    if (!qlibc::ReadExactly(fd, d.data(), d.size())) {
        QLIBC_ERR(QLIBC_E_READ);
        return;
    }
    int64_t finderFlags = -1, afpAttrs = -1;
    for (size_t at = 0; at < d.size(); at += kDescriptor) {
        uint32_t id = drav::eas::Get32(&d[at]);
        uint32_t offset = drav::eas::Get32(&d[at + 4]);
        if (id == drav::eas::kFinderInfoId) finderFlags = static_cast<int64_t>(offset) + 8;
        if (id == kAfpInfoId) afpAttrs = static_cast<int64_t>(offset) + 2;
    }
    if (finderFlags < 0 && afpAttrs < 0) {
        QLIBC_ERR(QLIBC_E_BADTEXT);
        return;
    }
    bool invisible = false, writeInhibited = false;
    unsigned char word[2];
    if (afpAttrs >= 0) {
        if (!drav::eas::ReadWholeAt(fd, static_cast<uint64_t>(afpAttrs), word, sizeof(word))) {
            QLIBC_ERR(QLIBC_E_READ);
            return;
        }
        invisible = (drav::eas::Get16(word) & kAfpInvisible) != 0;
        writeInhibited = (drav::eas::Get16(word) & kAfpWriteInhibit) != 0;
    }
    if (finderFlags >= 0) {
        if (!drav::eas::ReadWholeAt(fd, static_cast<uint64_t>(finderFlags), word, sizeof(word))) {
            QLIBC_ERR(QLIBC_E_READ);
            return;
        }
        invisible = invisible || (drav::eas::Get16(word) & kFinderInvisible) != 0;
    }
    // The file itself, never what a link in its place leads to: a link gets
    // neither a mode nor the hidden flag.
    qlibc::dirs::Place place;
    qlibc::Fd file(drav::ea::OpenForXattrs(szPath, &place));
    struct stat own;
    if (!file.Ok() || fstat(file.Get(), &own) != 0) return;
    DRAVSTAT st{};  // an attribute word the stat does not fill reads as none
    if (QLIBCFileStat(szPath, 3, &st) == 0) {
        writeInhibited = writeInhibited || (own.st_mode & 0222) == 0;
        invisible = invisible || (st.st_attr & DRAVST_ATTR_HIDDEN) != 0;
        mode_t mode = static_cast<mode_t>(own.st_mode & 07777);
        (void)fchmod(file.Get(), writeInhibited ? mode & ~0222 : mode | 0222);
    }
    (void)qlibc::platform::SmbAttr().hiddenFlag(
        szPath, invisible ? qlibc::platform::kHiddenOn : qlibc::platform::kHiddenOff);
}

// The resource file of the old form moved to the resource stream.
int UpgradeResource(const char *szPath) {
    char old[kPathMax], target[kPathMax], form[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_DIR, szPath, kOldResource, old, sizeof(old)) != 0 ||
        DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, DRAV_EA_RESOURCE, target, sizeof(target)) != 0 ||
        DRAVEADirPathGet(DRAV_EA_PATH_DIR, szPath, form, sizeof(form)) != 0)
        return -1;
    if (CurrentExists(target)) return 1;
    OldDir oldDir(form);
    if (!oldDir.HasFile(kOldResource)) return 2;
    // Within the walked "@eaDir": from its form to its own entry.
    const std::string name(drav::ea::LastPart(target));
    if (renameat(oldDir.Fd(), kOldResource, oldDir.EAFd(), name.c_str()) != 0)
        return QLIBC_FAIL(QLIBC_E_RENAME);
    {
        qlibc::Fd fd(openat(oldDir.EAFd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Ok())
            CarryMacFlags(szPath, fd.Get());
        else
            QLIBC_ERR(QLIBC_E_OPEN);
    }
    return oldDir.RemoveIfEmpty() != 0 ? -1 : 0;
}

// An old stream name DRAV:SUFFIX of the directory form moved to DRAV@SUFFIX.
int UpgradeOtherStream(const char *szPath, const char *szStream) {
    char old[kPathMax], form[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_DIR, szPath, szStream, old, sizeof(old)) != 0 ||
        DRAVEADirPathGet(DRAV_EA_PATH_DIR, szPath, form, sizeof(form)) != 0)
        return -1;
    std::string target(old);
    // Only the stream's own ':' is replaced: one in the path names another directory.
    size_t colon = target.rfind(':');
    const size_t last = drav::ea::DirPart(target).size();
    if (colon != std::string::npos && last > 0 && colon >= last) target[colon] = '@';
    OldDir oldDir(form);
    std::string targetName(drav::ea::LastPart(target));
    struct stat st;
    if (oldDir.Fd() >= 0 && fstatat(oldDir.Fd(), targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return 1;
    if (oldDir.Fd() < 0 || fstatat(oldDir.Fd(), szStream, &st, AT_SYMLINK_NOFOLLOW) != 0) return 2;
    // Renamed inside the walked form; as mv's, a failed rename is not looked at.
    (void)renameat(oldDir.Fd(), szStream, oldDir.Fd(), targetName.c_str());
    return 0;
}

}  // namespace

int DRAVEAUpgrade(const char *szPath, const char *szStream) {
    if (szPath == nullptr || szStream == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (strcmp(szStream, DRAV_EA_STREAM_NAME) == 0) return UpgradeAttributes(szPath);
    if (strcmp(szStream, DRAV_EA_RESOURCE) == 0) return UpgradeResource(szPath);
    // A stream is one name in the directory form: never a way out of it.
    if (!std::string_view(szStream).starts_with("DRAV") || !qlibc::names::IsComponent(szStream))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return UpgradeOtherStream(szPath, szStream);
}
